// `kolvex convert`: picture files to PNG and images (PNG, JPEG, GIF, WebP)
// to picture files, with no window and no input.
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

// Reads an image for the canvas as convert reads it (mapped to the 16
// colours, scaled down to fit when larger): the image reader of `kolvex
// FILE`, a dropped file and the host's open request. nullopt for a file
// that is no image, which Load then takes, or one that cannot be read; a
// damaged image, and a file that is neither an image nor a picture file
// Load takes, are reported on standard error ("kolvex: NAME: ...").
std::optional<CanvasImage> readImageForCanvas(const std::string& path);

}  // namespace kolvex
