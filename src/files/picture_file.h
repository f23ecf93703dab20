// Picture files: one or four frames of the canvas as text files of numbers,
// and the legacy three-block layout that Load also reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/program.h"

namespace kolvex {

// A frame: a quarter of the canvas, corners inclusive.
struct FrameRect {
  const char* name;
  int x1, y1, x2, y2;
};
extern const std::array<FrameRect, 4> kFrames;  // "FRAME1" .. "FRAME4"

constexpr int kFrameBufferElements = 15001;  // elements 0..15000; 0..14999 are stored

// Writes `fileName` with the frame "FRAME1".."FRAME4" (kind 1) or "FULL"
// (kind 2) on channel 1. Any other frame name: error 39.
void saveFrames(Program& program, const std::string& fileName, const std::string& frameName);

// Reads a picture file (or hands a legacy file on) and puts it on the canvas.
void loadPicture(Program& program, const std::string& fileName);

// Reads a legacy picture file with a progress bar; its first block goes at (x, y).
void loadLegacyPicture(Program& program, const std::string& fileName, float x, float y);

}  // namespace kolvex
