/*
 * Writes each JPEG it is given as a numbered file and, at the end, has ffmpeg turn the sequence
 * into a video. The counter links the two steps: it names the next file and tells finish whether
 * there is anything to encode.
 */
#include "frame_saver.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/process.h"

FrameSaver::FrameSaver(std::string folder) : folder_(std::move(folder)) {}

bool FrameSaver::save(const std::string& jpeg, std::string* error) {
    if (!active()) return true;
    std::error_code ec;
    // A failure here is not reported separately, since opening the file below then fails and sets
    // the error.
    if (count_ == 0) std::filesystem::create_directories(folder_, ec);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.jpg", count_ + 1);
    std::filesystem::path file = std::filesystem::path(folder_) / name;
    std::ofstream out(file, std::ios::binary);
    out << jpeg;
    if (!out) {
        *error = "cannot write " + file.string();
        return false;
    }
    // Counting only after a successful write lets the next frame reuse a failed number, so ffmpeg
    // meets no gap.
    ++count_;
    return true;
}

std::string FrameSaver::finish(double fps) {
    if (!active() || count_ == 0) return {};
    std::filesystem::path folder(folder_);
    // The rate is a whole number of at least 1: 29.97 becomes 30 and 0.2 becomes 1.
    std::string rate = std::to_string(std::lround(std::fmax(1, fps)));
    std::string video = (folder / "take.mp4").string();
    int status = lmv_platform::runProgram(
        {"ffmpeg", "-y", "-loglevel", "error", "-framerate", rate, "-i",
         (folder / "frame-%05d.jpg").string(), "-c:v", "libx264", "-pix_fmt", "yuv420p", video},
        true);
    std::string frames = std::to_string(count_) + " frames in " + folder.string();
    if (status == 0) return frames + ", and the video " + video;
    if (status < 0) return frames + " (ffmpeg not found: no video made)";
    return frames + " (ffmpeg failed: no video made)";
}
