// The keyboard as the mouse while the screen has focus: the arrows move
// the program's pointer (Shift: eight pixels), Space held is the left
// button held, Tab and Shift+Tab take the pointer from button to button.
// The program decides, as it reads them, whether each is the pointer's or
// a key for a prompt waiting (src/hosts/common/key_pointer.h).
//
// Tab moves the focus as on any page until the keyboard drives the
// pointer (an arrow or Space on the screen); from then on it goes through
// the program's buttons, and Tab on the last (Shift+Tab on the first) moves
// the focus on again, so the keyboard is never kept in the screen.
import { EventKind, PointerKeyKind } from "./numbers.mjs";
import { push } from "./events.mjs";
import { placeArrow } from "./screen_size.mjs";
import { screen, state } from "./state.mjs";

const ARROWS = {
  ArrowLeft: PointerKeyKind.Left,
  ArrowRight: PointerKeyKind.Right,
  ArrowUp: PointerKeyKind.Up,
  ArrowDown: PointerKeyKind.Down,
};

let driving = false;  // the keyboard drives the pointer
// Where the program said the last Tab went.
let reached = { button: -1, count: 0, x: -1, y: -1 };

// True while the keyboard drives the pointer: the arrow shows then even
// with the mouse away from the screen.
export function keyboardDriving() {
  return driving;
}

function drive(on) {
  if (on === driving) return;
  driving = on;
  placeArrow();
}

export function buttonReached(button, count, x, y) {
  reached = { button, count, x, y };
}

function send(kind, shift = false) {
  push({ kind: EventKind.PointerKey, a: kind, b: shift ? 1 : 0 });
}

// A key on the screen (no Ctrl, Alt or Meta held): true when it was the
// pointer's to send, and sent.
export function pointerKeyDown(event) {
  if (event.key in ARROWS) {
    drive(true);
    send(ARROWS[event.key], event.shiftKey);
  } else if (event.key === " ") {
    drive(true);
    send(event.repeat ? PointerKeyKind.SpaceRepeat : PointerKeyKind.SpaceDown);
  } else if (event.key === "Tab") {
    if (!driving) return false;
    const { pointer } = state;
    const atReached = pointer.x === reached.x && pointer.y === reached.y;
    const last = event.shiftKey ? 0 : reached.count - 1;
    if (atReached && reached.button === last) {
      drive(false);  // the focus goes on
      return false;
    }
    send(PointerKeyKind.Tab, event.shiftKey);
  } else {
    return false;
  }
  event.preventDefault();
  return true;
}

// Space's release is always sent, wherever the focus went meanwhile: the
// button it holds must come up.
document.addEventListener("keyup", (event) => {
  if (!state.running || event.key !== " ") return;
  send(PointerKeyKind.SpaceUp);
});
screen.addEventListener("blur", () => {
  drive(false);
});
