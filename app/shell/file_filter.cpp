/*
 * Turns filter and extension strings written with "|" into the forms Qt's file dialogs take.
 */
#include "shell/file_filter.h"

namespace plexwright {

QStringList qtNameFilters(const std::string &filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList result;
  // Parts are read in pairs, so a last label without patterns is dropped. "Transport Streams
  // (*.mpg)|*.mpg||" gives one entry, "Transport Streams (*.mpg)", whose brackets are rebuilt from
  // the pattern part.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i].trimmed();
    if (label.isEmpty()) break;  // the closing "||"
    if (label.endsWith(')')) {
      const int open = label.lastIndexOf('(');
      if (open >= 0) label = label.left(open).trimmed();
    }
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString &pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == "*.*") pattern = "*";  // every file, with or without a dot
    }
    result << QStringLiteral("%1 (%2)").arg(label, patterns.join(' '));
  }
  return result;
}

QString qtDefaultSuffix(const std::string &defaultExtension) {
  QString first = QString::fromStdString(defaultExtension).section('|', 0, 0).trimmed();
  if (first.startsWith('.')) first.remove(0, 1);
  return first;
}

}  // namespace plexwright
