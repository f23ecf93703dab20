// Picture files: one or four frames of the canvas as text files of numbers,
// and the legacy three-block layout that Load also reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "program/layout.h"
#include "program/program.h"

namespace kolvex {

constexpr int kFrameBufferElements = 15001;  // elements 0..15000; 0..14999 are stored
constexpr int kStoredElements = 15000;
constexpr int kElementsPerLine = 10;

// A legacy file: three blocks of up to 9000 elements, read five at a time.
constexpr int kLegacyBlockElements = 9001;  // elements 0..9000; 0..8999 are read
constexpr int kLegacyReadElements = 9000;
constexpr int kLegacyItemsPerRead = 5;

// Writes `fileName` with the frame "FRAME1".."FRAME4" (kind 1) or "FULL"
// (kind 2) on channel 1. Any other frame name: error 39. Channel 1 is
// closed (the file committed) on success and abandoned on any failure.
void saveFrames(Program& program, const std::string& fileName, const std::string& frameName);

// A kept picture: a four-frame picture file ("FULL") with one record more
// after its frames, the levels of colour 12 as the screen shows them (as a
// legacy picture file ends with them), so that a picture kept after a
// legacy load keeps its colours. Load reads the frames and stops there.
// Channel 1 as saveFrames.
void saveKeptPicture(Program& program, const std::string& fileName);

// The levels of colour 12 recorded after the frames of the kept picture
// `fileName` (read on channel 1, which is closed again); nullopt for any
// other file, or when they are no DAC levels.
std::optional<Rgb6> readKeptColour(Program& program, const std::string& fileName);

// Reads a picture file (or hands a legacy file on) and puts it on the canvas.
void loadPicture(Program& program, const std::string& fileName);

// Reads a legacy picture file with a progress bar; its first block goes at (x, y).
void loadLegacyPicture(Program& program, const std::string& fileName, float x, float y);

// One step of the legacy reader's progress bar: adds 1/54 to `progress` in
// single precision and gives the bar length, the sum rounded down.
int advanceLegacyProgress(float& progress);

}  // namespace kolvex
