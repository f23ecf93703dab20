// Opening files: a picture file chosen, dropped or clicked in the list
// opens at once as one undoable step, or waits among the program's files
// for a LOAD prompt; an image the browser decodes opens as the program
// makes its pixels into the 16 colours.
import { EventKind, MAX_IMAGE_SIDE, RequestKind } from "./numbers.mjs";
import { push, request } from "./events.mjs";
import { fileWritten } from "./folder.mjs";
import { FOLDER, OPENING, screen, state } from "./state.mjs";

const picker = document.getElementById("picker");
const loadNote = document.getElementById("loadNote");
const typeNameButton = document.getElementById("typeName");
const dropNote = document.getElementById("dropNote");

// A name the program's line input can take back as typed: printable
// characters other than comma, quote and the folder separators.
function typableName(name) {
  let clean = "";
  for (const ch of name) {
    const code = ch.codePointAt(0);
    clean += code > 32 && code < 127 && !",\"/\\".includes(ch) ? ch : "_";
  }
  if (clean.startsWith(".")) clean = `_${clean.slice(1)}`;
  return clean || "_";
}

// The kinds of image the page hands the browser to decode, by their first
// bytes (`null` matches any byte).
const IMAGE_KINDS = [
  { kind: "PNG", type: "image/png", starts: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a] },
  { kind: "JPEG", type: "image/jpeg", starts: [0xff, 0xd8, 0xff] },
  { kind: "GIF", type: "image/gif", starts: [0x47, 0x49, 0x46, 0x38] },  // "GIF8"
  { kind: "WebP", type: "image/webp",  // "RIFF", its length, "WEBP"
    starts: [0x52, 0x49, 0x46, 0x46, null, null, null, null, 0x57, 0x45, 0x42, 0x50] },
];
const imageKind = (bytes) => IMAGE_KINDS.find(({ starts }) =>
  bytes.length >= starts.length && starts.every((b, i) => b === null || bytes[i] === b));

// Opens the file at once (one undoable step), unless a line input waits:
// then a picture file is put among the program's files for the prompt to
// take.
function openBytes(name, bytes) {
  if (!state.running || !state.module) return;
  loadNote.textContent = "";
  const image = imageKind(bytes);
  if (image) {
    if (state.textCursor.shown) {
      loadNote.textContent = `${name} is a ${image.kind} image: LOAD reads picture files ` +
        "only; answer or leave the prompt, then open the image again.";
      return;
    }
    openImage(name, bytes, image);
    return;
  }
  if (state.textCursor.shown) {
    const clean = typableName(name);
    state.module.FS.writeFile(`${FOLDER}/${clean}`, bytes);
    fileWritten(clean);
    offerName(clean);
    return;
  }
  openNow(name, bytes);
}

// The file `name` waits among the program's files for the prompt.
function offerName(name) {
  state.pendingName = name;
  loadNote.textContent = `${name} is ready: press “Type ${name}” or type its name.`;
  updateTypeName();
}

// A file of the list (in the program's folder) opens as if its name were
// typed at LOAD, as one undoable step; while a line input waits, its name
// is offered for typing instead.
export function openListed(name) {
  if (!state.running || !state.module) return;
  loadNote.textContent = "";
  if (state.textCursor.shown) {
    offerName(name);
    return;
  }
  request(RequestKind.Open, name);
  screen.focus({ preventScroll: true });
}

// Decodes an image as it is stored (no colour profile applied, alpha not
// premultiplied): { width, height, rgba }, with rgba null when a side is
// longer than the program takes. Throws when the browser cannot decode it.
// (Drawn on a canvas, the pixels are premultiplied and then taken apart
// again; each level times its alpha, as the program puts it over black,
// comes out as it went in.)
export async function decodeImage(bytes, type) {
  const bitmap = await createImageBitmap(new Blob([bytes], { type }),
                                         { colorSpaceConversion: "none",
                                           premultiplyAlpha: "none" });
  const { width, height } = bitmap;
  let rgba = null;
  if (width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    rgba = context.getImageData(0, 0, width, height).data;
  }
  bitmap.close();
  return { width, height, rgba };
}

// Decodes the image, hands its pixels to the program, which makes them
// ready for the canvas as `kolvex convert` does, and asks it to open them.
async function openImage(name, bytes, { kind, type }) {
  const module = state.module;
  let decoded;
  try {
    decoded = await decodeImage(bytes, type);
  } catch (error) {
    loadNote.textContent = `${name} cannot be opened: this browser cannot decode it as a ` +
      `${kind} image (the file may be damaged).`;
    return;
  }
  const { width, height, rgba } = decoded;
  if (!rgba) {
    loadNote.textContent = `${name} is ${width} × ${height} pixels: the page opens images ` +
      `of at most ${MAX_IMAGE_SIDE} × ${MAX_IMAGE_SIDE}.`;
    return;
  }
  // The run may have ended, or another begun, while the browser decoded.
  if (!state.running || state.module !== module) return;
  const where = `${OPENING}/${typableName(name)}`;
  let taken = 0;
  const at = module._malloc(rgba.length);
  if (at) {
    module.HEAPU8.set(rgba, at);
    taken = module.ccall("kolvex_web_image", "number", ["string", "number", "number", "number"],
                         [where, at, width, height]);
    module._free(at);
  }
  if (!taken) {
    loadNote.textContent = `${name} is too large to open here (${width} × ${height} pixels).`;
    return;
  }
  request(RequestKind.Open, where);
}

// Asks the program to open the file as one undoable step, at its next
// main-loop pass.
export function openNow(name, bytes) {
  try {
    state.module.FS.mkdir(OPENING);
  } catch (error) {
    // there already
  }
  const where = `${OPENING}/${typableName(name)}`;
  state.module.FS.writeFile(where, bytes);
  request(RequestKind.Open, where);
}

async function openFile(file) {
  if (!file) return;
  openBytes(file.name, new Uint8Array(await file.arrayBuffer()));
}

export function updateTypeName() {
  typeNameButton.hidden = state.pendingName === null;
  typeNameButton.disabled = !(state.running && state.textCursor.shown && state.pendingName !== null);
  if (state.pendingName !== null) typeNameButton.textContent = `Type ${state.pendingName}`;
}

picker.addEventListener("change", async () => {
  const file = picker.files && picker.files[0];
  await openFile(file);
  picker.value = "";
});

typeNameButton.addEventListener("click", () => {
  if (state.pendingName === null || !state.textCursor.shown) return;
  for (const ch of state.pendingName) push({ kind: EventKind.Text, text: ch });
  push({ kind: EventKind.KeyName, text: "Enter" });
  state.pendingName = null;
  loadNote.textContent = "";
  updateTypeName();
  screen.focus({ preventScroll: true });
});

let dragDepth = 0;
document.addEventListener("dragenter", (event) => {
  if (!event.dataTransfer || ![...event.dataTransfer.types].includes("Files")) return;
  event.preventDefault();
  dragDepth += 1;
  dropNote.hidden = false;
});
document.addEventListener("dragleave", () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) dropNote.hidden = true;
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", (event) => {
  event.preventDefault();
  dragDepth = 0;
  dropNote.hidden = true;
  const file = event.dataTransfer && event.dataTransfer.files[0];
  openFile(file);
});

// The run ended: a chosen file no longer waits for a prompt.
export function forgetPending() {
  state.pendingName = null;
  updateTypeName();
  loadNote.textContent = "";
}
