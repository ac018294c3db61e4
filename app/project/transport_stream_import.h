// Adding a transport stream: its video and audio are extracted by PID into elementary stream files,
// which then become Elements like any other stream file.
#pragma once

#include <string>

#include "project/add_context.h"

namespace plexwright {

inline constexpr const char *kInvalidTransportStream = "Invalid Transport Stream";
inline constexpr const char *kExtractingVideo = "Extracting Video Stream.\nThis may take a while ...";
inline constexpr const char *kExtractingAudio = "Extracting Audio Stream.\nThis may take a while ...";
inline constexpr const char *kVideoWindowFailed = "Error creating Video Extraction Dialog";
inline constexpr const char *kAudioWindowFailed = "Error creating Audio Extraction Dialog";
inline constexpr const char *kVideoExtractionFailed =
    "Video Extraction Failed. Please verify the stream is valid and the PID's are correct.";
inline constexpr const char *kAudioExtractionFailed =
    "Audio Extraction Failed. Please verify the stream is valid and the PID's are correct.";
inline constexpr const char *kUnexpectedAudioExtension =
    "File extracted, but its extension doesn't match expected extensions.  Please use .ac3, .vba, or .mpa";

// Shown instead of extracting into a file that a listed or inserted Element reads.
std::string outputInUseText(const std::string &path);

inline constexpr int32_t kDefaultVideoExtractPid = 33;
inline constexpr int32_t kDefaultAudioExtractPid = 36;

// The Transport Stream dialog's start values for the chosen file.
TransportStreamValues transportStreamStartValues(const std::string &path, const ProjectState &state);

// Runs the import for the chosen file; appends zero, one or two rows. An output that is the file of
// an Element in the wizard's list or in context.project (under any name) is not extracted.
void importTransportStream(AddContext &context, const std::string &path);

}  // namespace plexwright
