// The project: a three-level tree (output stream, Programs, Elements) whose Element nodes own their
// records, and the values the wizard and Generate Transport share for the whole program run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plexwright {

enum class ElementKind : int32_t {
  GenericVideo = 0,  // never made by the wizard
  GenericAudio = 1,  // never made by the wizard
  VideoStream = 2,
  MpegAudio = 3,
  Ac3Audio = 4,
  RepeatedTarga = 5,
  TargaFrameset = 6,
};

// Everything Generate Transport needs of one Element, with the texts the wizard showed for it.
// Which numeric fields a kind sets is fixed; the rest stay zero.
struct ElementRecord {
  std::string fileName;
  std::string fileExtension;
  std::string filePath;
  std::string formatText;
  std::string bitRateText;
  std::string pidText;
  std::string typeText;
  ElementKind kind = ElementKind::GenericVideo;
  int32_t bitRate = 0;
  uint16_t pid = 0;
  int32_t frameCount = 0;
  int64_t fileBytes = 0;  // the whole size: files past 4 GiB keep their real length
  float durationSeconds = 0.0f;
  float frameRate = 0.0f;
  uint16_t frameStep = 0;
  // Targa Elements: what the Targa Information dialog ended with besides the values above (bit
  // rate, frame count, frame step, single frame as the kind). A run writes them into the encoder's
  // settings before this Element is encoded.
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t formatIndex = 0;  // the Desired Format; 0 is "Please Choose One"
};

const char *elementNodeText(ElementKind kind);
int elementNodeIcon(ElementKind kind);

inline constexpr const char *kProgramNodeText = "Program";
inline constexpr int kRootNodeIcon = 0;
inline constexpr int kProgramNodeIcon = 1;

struct ProjectNode {
  int level = 0;  // 0 root, 1 Program, 2 Element
  std::string text;
  int icon = 0;
  std::unique_ptr<ElementRecord> record;  // Element nodes only
  ProjectNode *parent = nullptr;
  std::vector<std::unique_ptr<ProjectNode>> children;
};

class ProjectTree {
 public:
  // The root, or nullptr when the project has no node at all.
  ProjectNode *root() const { return root_.get(); }

  // Clears the tree and inserts a new root with the given text.
  ProjectNode *setRoot(const std::string &text);
  void clear() { root_.reset(); }

  // Appends a Program node as the last child of `under` and one Element node per record, in order;
  // the records pass into the tree's ownership. `under` must be a node of this tree.
  ProjectNode *appendProgram(ProjectNode *under, std::vector<std::unique_ptr<ElementRecord>> records);

  // Removes the node with everything below it, releasing the records. Deleting the root clears the
  // project. A node that is not in this tree is left alone.
  void deleteNode(ProjectNode *node);

  // Walk in display order.
  static ProjectNode *firstChild(const ProjectNode *node);
  static ProjectNode *nextSibling(const ProjectNode *node);
  static ProjectNode *parent(const ProjectNode *node) { return node ? node->parent : nullptr; }
  static ElementRecord *recordOf(const ProjectNode *node);

 private:
  std::unique_ptr<ProjectNode> root_;
};

inline constexpr int32_t kFirstVideoPid = 33;
inline constexpr int32_t kFirstAudioPid = 36;

// The values that live as long as the program runs.
struct ProjectState {
  int32_t nextVideoPid = kFirstVideoPid;
  int32_t nextAudioPid = kFirstAudioPid;
  bool resetPidsPending = false;
  bool terminationOn = false;

  int32_t allocateVideoPid() { return nextVideoPid++; }
  int32_t allocateAudioPid() { return nextAudioPid++; }
  // Applies a pending restart of both counters (New Project sets the flag).
  void restartPids();
};

}  // namespace plexwright
