// The wizard's "Add...": pick a file, decide by its extension what it is, inspect it and list it.
#pragma once

#include <string>

#include "project/add_context.h"

namespace plexwright {

inline constexpr const char *kAddFileFilter =
    "First Targa File (*.tga)|*.tga|MPEG Video Files (*.vbs,*.mpv)|*.vbs;*.mpv|MPEG Audio Files "
    "(*.abs,*.mpa)|*.abs;*.mpa|Dolby Digital AC-3 Files (*.ac3)|*.ac3|MPEG Transport Streams "
    "(*.mpg)|*.mpg|All Files (*.*)|*.*||";

inline constexpr const char *kUnsupportedFileType = "Unsupported File Type";
inline constexpr const char *kInvalidVideoFile = "Invalid Video File";
inline constexpr const char *kInvalidAudioFile = "Invalid Audio File";
inline constexpr const char *kNonStandardElement =
    "A non-standard element was added.  Although you may see unexpected \nfile statistics such as file "
    "length, I'll attempt to multiplex it.";
inline constexpr const char *kBasedOnVideo = "Based on Video";

// The Format column of a video stream by its VideoFormat index; "Based on Video" for any other.
const char *VideoFormatText(int format);

enum class InputFamily { TransportStream, VideoStream, MpegAudio, Ac3, Targa, Unsupported };
// By the extension, letter case included.
InputFamily inputFamily(const std::string &extension);

// What a stream step did: added a row, added nothing, or ended the whole Add.
enum class StepResult { Added, NotAdded, EndAdd };

// The stream steps, given the file, the name and extension to record, and the PID to give.
StepResult addVideoStream(AddContext &context, const std::string &path, const std::string &name,
                          const std::string &extension, int32_t pid);
StepResult addMpegAudioStream(AddContext &context, const std::string &path, const std::string &name,
                              const std::string &extension, int32_t pid);
StepResult addAc3Stream(AddContext &context, const std::string &path, const std::string &name,
                        const std::string &extension, int32_t pid);

// "The file PATH does not exist.": a stream or transport stream named that is not there.
std::string fileDoesNotExistText(const std::string &path);

// Adds the chosen file.
void addChosenFile(AddContext &context, const std::string &path);

// "Add...": the open dialog, then addChosenFile.
void AddElement(AddContext &context);

}  // namespace plexwright
