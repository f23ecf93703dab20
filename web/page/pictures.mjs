// The picture: "Download as PNG", and an unsaved picture kept in the
// browser when the page goes, offered back on the next visit.
import { CANVAS, CANVAS_FILE_MAGIC } from "./numbers.mjs";
import { download } from "./folder.mjs";
import { openNow } from "./opening.mjs";
import { LAST_PICTURE, context, screen, state } from "./state.mjs";

const restoreButton = document.getElementById("restore");
const downloadPngButton = document.getElementById("downloadPng");

// The picture's part of the screen: at the newest main-loop pass, else as
// the screen shows it now.
function pictureImage() {
  const { picture } = state;
  if (!picture) return context.getImageData(CANVAS.x, CANVAS.y, CANVAS.width, CANVAS.height);
  const out = new ImageData(picture.width, picture.height);
  for (let i = 0; i < picture.colours.length; ++i) {
    const c = picture.colours[i] & 15;
    out.data[4 * i] = picture.rgb[3 * c];
    out.data[4 * i + 1] = picture.rgb[3 * c + 1];
    out.data[4 * i + 2] = picture.rgb[3 * c + 2];
    out.data[4 * i + 3] = 255;
  }
  return out;
}

function pictureCanvas() {
  const out = document.createElement("canvas");
  out.width = CANVAS.width;
  out.height = CANVAS.height;
  out.getContext("2d").putImageData(pictureImage(), 0, 0);
  return out;
}

// The picture's name as the title shows it, for a downloaded PNG.
function pictureName() {
  const match = /^\*?(.+) \u2014 /.exec(state.title);
  const name = match ? match[1].replace(/\.[^.]*$/, "") : "kolvex";
  return `${name}.png`;
}

downloadPngButton.addEventListener("click", () => {
  pictureCanvas().toBlob((blob) => download(blob, pictureName()), "image/png");
});

// Keeps the picture's colour numbers in the browser when it is not kept
// in a file (compressed, as base64 text).
function keepPicture() {
  if (!state.module) return;
  // The restored picture saved and nothing changed since: done with it.
  if (state.pictureKept && state.savedSinceRestore) localStorage.removeItem(LAST_PICTURE);
  const { picture } = state;
  if (state.pictureKept || !picture) return;
  try {
    const packed = fflate.zlibSync(picture.colours, { level: 6 });
    let text = "";
    for (let i = 0; i < packed.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, packed.subarray(i, i + 0x8000));
    }
    localStorage.setItem(LAST_PICTURE, JSON.stringify({
      width: picture.width, height: picture.height, colours: btoa(text),
      name: state.title.replace(/^\*/, "").replace(/ \u2014 .*$/, "").replace(/^Kolvex 2\.0$/, ""),
    }));
  } catch (error) {
    console.warn("the picture could not be kept", error);
  }
}

// The kept picture as a file the program opens as one step: a short
// header, then the colour numbers row by row (src/app/web_main.cpp reads it).
function keptPictureFile() {
  const kept = JSON.parse(localStorage.getItem(LAST_PICTURE) || "null");
  if (!kept) return null;
  const packed = Uint8Array.from(atob(kept.colours), (c) => c.charCodeAt(0));
  const colours = fflate.unzlibSync(packed);
  const header = new TextEncoder().encode(`${CANVAS_FILE_MAGIC}${kept.width} ${kept.height}\n`);
  const bytes = new Uint8Array(header.length + colours.length);
  bytes.set(header);
  bytes.set(colours, header.length);
  return { name: kept.name || "RESTORED", bytes };
}

export function offerRestore() {
  restoreButton.hidden = !localStorage.getItem(LAST_PICTURE);
}

restoreButton.addEventListener("click", () => {
  restoreButton.hidden = true;
  if (!state.module || !state.running) return;
  let file = null;
  try {
    file = keptPictureFile();
  } catch (error) {
    console.warn("the kept picture cannot be read", error);
  }
  if (!file) return;
  openNow(file.name, file.bytes);
  // Kept until the picture is saved or replaced by a newer unsaved one.
  state.restored = true;
  screen.focus({ preventScroll: true });
});

window.addEventListener("pagehide", keepPicture);

// The run ended: an unsaved picture is kept now ("Start again" offers it
// back).
export function pictureAtEnd() {
  keepPicture();
  restoreButton.hidden = true;
}
