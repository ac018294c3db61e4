// The Targa step of a run: one Targa Element encoded frame by frame into a video elementary stream
// file, which then becomes a video input of the multiplex.
#pragma once

#include <string>

#include "generate/run_services.h"
#include "project/project_tree.h"

namespace plexwright {

inline constexpr const char *kEncodingVideo = "Encoding Video";
inline constexpr const char *kVideoEncodingBegun = "Video Encoding Begun...\r\n";
inline constexpr const char *kEmptyStreamFailed = "Could not generate Empty MPEG Stream.\r\n";
inline constexpr const char *kVideoStreamOpenStop =
    "Video Stream output file open error.\r\nStopping process.\r\n";
inline constexpr const char *kClosingElementaryStream = "Closing Elementary Stream";
inline constexpr const char *kVideoInputOpenStop = "Video input file open error.\r\nStopping process.\r\n";

// "The encoder settings <path> could not be written for <file name>.\r\nStopping process.\r\n"
std::string elementSettingsFailedText(const std::string &settingsPath, const std::string &fileName);

// "Could not complete the encoded video <path>.\r\n"
std::string closeFailedText(const std::string &path);

// "Video Stream output file open error.\nCreating <path> instead.\n"
std::string videoStreamFallbackText(const std::string &path);

// Encodes e into encodedPath (or the fallback) and adds it to the multiplex unless the run was
// cancelled. The caller has made sure the program has room for one more video record.
void encodeTargaElement(RunServices &services, ElementRecord &element, const std::string &encodedPath);

}  // namespace plexwright
