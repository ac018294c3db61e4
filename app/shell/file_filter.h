// The file dialogs' filters are written "Label (*.a,*.b)|*.a;*.b|...||"; Qt wants
// "Label (*.a *.b);;...". The label keeps its words, the patterns come from the pattern part.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace plexwright {

QStringList qtNameFilters(const std::string &filter);
// "mpg", ".vbs" or ".ac3|.mpa": the first extension without its dot.
QString qtDefaultSuffix(const std::string &defaultExtension);

}  // namespace plexwright
