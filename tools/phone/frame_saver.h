// What the phone saw, kept: numbered JPEG files and, when ffmpeg is present, one video.
#pragma once

#include <string>

class FrameSaver {
  public:
    // Nothing is kept when `folder` is empty.
    explicit FrameSaver(std::string folder);
    bool active() const { return !folder_.empty(); }
    // False when the file cannot be written (the error says why).
    bool save(const std::string& jpeg, std::string* error);
    // Makes folder/take.mp4 from the frames at `fps`; a note for the user either way, empty
    // when nothing was saved.
    std::string finish(double fps);
    int count() const { return count_; }

  private:
    std::string folder_;
    int count_ = 0;
};
