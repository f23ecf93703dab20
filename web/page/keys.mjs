// Keys: characters and named keys for the program while its screen has
// focus; Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) as the page's undo and redo,
// Ctrl+S as its quick save (never the browser's "save page").
import { EventKind, RequestKind } from "./numbers.mjs";
import { push, request } from "./events.mjs";
import { screen, state } from "./state.mjs";

// Keys that are not characters, by the names the program gives them (its
// key table, text/keys.h, holds their codes).
export const KEY_NAMES = {
  Enter: "Enter",
  Backspace: "Backspace",
  Escape: "Esc",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  Home: "Home",
  End: "End",
  Insert: "Insert",
  Delete: "Delete",
  PageUp: "PgUp",
  PageDown: "PgDn",
};
for (let n = 1; n <= 10; ++n) KEY_NAMES[`F${n}`] = `F${n}`;

// Undo, redo and save are the page's: they never reach the program's keys.
function undoRedo(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return 0;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? RequestKind.Redo : RequestKind.Undo;
  if (key === "y" && !event.shiftKey) return RequestKind.Redo;
  if (key === "s" && !event.shiftKey) return RequestKind.Save;
  return 0;
}

function typingTarget(target) {
  return target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" ||
                    target.tagName === "SELECT" || target.isContentEditable);
}

document.addEventListener("keydown", (event) => {
  if (!state.running || typingTarget(event.target)) return;
  const wanted = undoRedo(event);
  if (wanted) {
    event.preventDefault();
    request(wanted);
    return;
  }
  // Everything else goes to the program only while its screen has focus;
  // elsewhere the page's controls work as in any page.
  if (event.target !== screen) return;
  const altGraph = event.getModifierState && event.getModifierState("AltGraph");
  // Tab moves the focus; other shortcuts stay the browser's.
  if (event.key === "Tab") return;
  if (!altGraph && (event.ctrlKey || event.metaKey || event.altKey)) return;
  const keyName = KEY_NAMES[event.key];
  if (keyName) {
    push({ kind: EventKind.KeyName, text: keyName });
  } else if ([...event.key].length === 1) {
    push({ kind: EventKind.Text, text: event.key });  // the host turns it into code page 437
  } else {
    return;
  }
  event.preventDefault();
});
