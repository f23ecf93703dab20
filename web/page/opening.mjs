// Opening files: a picture chosen or dropped on the page opens at once as
// one undoable step, or waits among the program's files for a LOAD prompt.
import { EventKind, RequestKind } from "./numbers.mjs";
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

// Opens the file at once (one undoable step), unless a line input waits:
// then it is put among the program's files for the prompt to take.
function openBytes(name, bytes) {
  if (!state.running || !state.module) return;
  // The page's build reads picture files only.
  const png = [0x89, 0x50, 0x4e, 0x47];
  if (png.every((b, i) => bytes[i] === b)) {
    loadNote.textContent = `${name} is a PNG: the page opens picture files only ` +
      "(kolvex convert on the desktop makes one of a PNG).";
    return;
  }
  loadNote.textContent = "";
  if (state.textCursor.shown) {
    const clean = typableName(name);
    state.module.FS.writeFile(`${FOLDER}/${clean}`, bytes);
    fileWritten(clean);
    state.pendingName = clean;
    loadNote.textContent = `${clean} is ready: press “Type ${clean}” or type its name.`;
    updateTypeName();
    return;
  }
  openNow(name, bytes);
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
