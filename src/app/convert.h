// `kolvex convert`: picture files to PNG and PNG to picture files, with no
// window and no input.
#pragma once

#include <iosfwd>
#include <optional>

#include "app/command_line.h"
#include "app/image_colours.h"
#include "app/png_image.h"
#include "core/session.h"
#include "machine/host.h"

namespace kolvex {

// Runs the conversion; messages go to `err` as "kolvex: convert: ...".
// Returns 0, or 1 when the input cannot be read or converted or the output
// cannot be written (no output file is left then).
int runConvert(const ConvertRequest& request, const std::optional<Date>& date, std::ostream& err);

// Reads a PNG for the canvas as convert reads it (nearest of the 16 colours,
// scaled down to fit when larger): the image reader `kolvex FILE` and a
// dropped file use. nullopt for a file that is no PNG or cannot be read.
std::optional<CanvasImage> readPngForCanvas(const std::string& path);

}  // namespace kolvex
