#pragma once

// The key codes of the framework, 0 to 130, with their names. Code and name
// come from one list so the enumeration and the name table cannot drift.
// ENTRY(enumerator suffix, name)
#define TESSEL_FRAMEWORK_KEY_TYPES(ENTRY)                                                                    \
    ENTRY(NONE, "NONE")                                                                                      \
    ENTRY(A, "A") ENTRY(B, "B") ENTRY(C, "C") ENTRY(D, "D") ENTRY(E, "E") ENTRY(F, "F") ENTRY(G, "G") ENTRY(H, "H") ENTRY(I, "I")           \
    ENTRY(J, "J") ENTRY(K, "K") ENTRY(L, "L") ENTRY(M, "M") ENTRY(N, "N") ENTRY(O, "O") ENTRY(P, "P") ENTRY(Q, "Q") ENTRY(R, "R")           \
    ENTRY(S, "S") ENTRY(T, "T") ENTRY(U, "U") ENTRY(V, "V") ENTRY(W, "W") ENTRY(X, "X") ENTRY(Y, "Y") ENTRY(Z, "Z")                     \
    ENTRY(PAGEDOWN, "PAGEDOWN") ENTRY(PAGEUP, "PAGEUP") ENTRY(HOME, "HOME") ENTRY(END, "END") ENTRY(INSERT, "INSERT")       \
    ENTRY(DELETE, "DELETE") ENTRY(RETURN, "RETURN") ENTRY(SHIFT, "SHIFT") ENTRY(CONTROL, "CONTROL") ENTRY(TAB, "TAB")       \
    ENTRY(SPACE, "SPACE") ENTRY(BACKSPACE, "BACKSPACE") ENTRY(PAUSE, "PAUSE") ENTRY(ESCAPE, "ESCAPE")                   \
    ENTRY(F1, "F1") ENTRY(F2, "F2") ENTRY(F3, "F3") ENTRY(F4, "F4") ENTRY(F5, "F5") ENTRY(F6, "F6") ENTRY(F7, "F7") ENTRY(F8, "F8")     \
    ENTRY(F9, "F9") ENTRY(F10, "F10") ENTRY(F11, "F11") ENTRY(F12, "F12")                                               \
    ENTRY(LEFT, "LEFT") ENTRY(RIGHT, "RIGHT") ENTRY(UP, "UP") ENTRY(DOWN, "DOWN")                                       \
    ENTRY(LBUTTON, "LBUTTON") ENTRY(MBUTTON, "MBUTTON") ENTRY(RBUTTON, "RBUTTON")                                   \
    ENTRY(0, "0") ENTRY(1, "1") ENTRY(2, "2") ENTRY(3, "3") ENTRY(4, "4") ENTRY(5, "5") ENTRY(6, "6") ENTRY(7, "7") ENTRY(8, "8") ENTRY(9, "9") \
    ENTRY(MULTIPLY, "MULTIPLY") ENTRY(ADD, "ADD") ENTRY(SUBTRACT, "SUBTRACT") ENTRY(DIVIDE, "DIVIDE")                   \
    ENTRY(LEFTSOFT, "LEFTSOFT") ENTRY(RIGHTSOFT, "RIGHTSOFT") ENTRY(MIDDLE, "MIDDLE") ENTRY(ASTERISK, "ASTERISK")       \
    ENTRY(HASH, "HASH") ENTRY(CLEAR, "CLEAR") ENTRY(EDIT, "EDIT") ENTRY(SEND, "SEND")                                   \
    ENTRY(VOLUME_UP, "VOLUME_UP") ENTRY(VOLUME_DOWN, "VOLUME_DOWN")                                             \
    ENTRY(GAMING_A, "KEY_GAMING_A") ENTRY(GAMING_B, "KEY_GAMING_B") ENTRY(BACK, "KEY_BACK") ENTRY(MENU, "KEY_MENU")     \
    ENTRY(ALT, "KEY_ALT") ENTRY(DASH, "DASH") ENTRY(ZOOM, "KEY_ZOOM")                                               \
    ENTRY(FASTFORWARD, "FASTFORWARD") ENTRY(REWIND, "REWIND") ENTRY(REPLAY, "REPLAY")                               \
    ENTRY(GAMEPAD_1, "GAMEPAD_1") ENTRY(GAMEPAD_2, "GAMEPAD_2") ENTRY(GAMEPAD_3, "GAMEPAD_3")                       \
    ENTRY(GAMEPAD_4, "GAMEPAD_4") ENTRY(GAMEPAD_5, "GAMEPAD_5") ENTRY(GAMEPAD_6, "GAMEPAD_6")                       \
    ENTRY(GAMEPAD_7, "GAMEPAD_7") ENTRY(GAMEPAD_8, "GAMEPAD_8") ENTRY(GAMEPAD_9, "GAMEPAD_9")                       \
    ENTRY(GAMEPAD_10, "GAMEPAD_10") ENTRY(GAMEPAD_11, "GAMEPAD_11") ENTRY(GAMEPAD_12, "GAMEPAD_12")                 \
    ENTRY(GAMEPAD_13, "GAMEPAD_13") ENTRY(GAMEPAD_14, "GAMEPAD_14") ENTRY(GAMEPAD_15, "GAMEPAD_15")                 \
    ENTRY(GAMEPAD_16, "GAMEPAD_16")                                                                          \
    ENTRY(GAMEPAD_A, "GAMEPAD_A") ENTRY(GAMEPAD_B, "GAMEPAD_B") ENTRY(GAMEPAD_C, "GAMEPAD_C")                       \
    ENTRY(GAMEPAD_L1, "GAMEPAD_L1") ENTRY(GAMEPAD_L2, "GAMEPAD_L2") ENTRY(GAMEPAD_MODE, "GAMEPAD_MODE")             \
    ENTRY(GAMEPAD_R1, "GAMEPAD_R1") ENTRY(GAMEPAD_R2, "GAMEPAD_R2") ENTRY(GAMEPAD_SELECT, "GAMEPAD_SELECT")         \
    ENTRY(GAMEPAD_START, "GAMEPAD_START") ENTRY(GAMEPAD_BACK, "GAMEPAD_BACK")                                   \
    ENTRY(GAMEPAD_THUMBL, "GAMEPAD_THUMBL") ENTRY(GAMEPAD_THUMBR, "GAMEPAD_THUMBR")                             \
    ENTRY(GAMEPAD_X, "GAMEPAD_X") ENTRY(GAMEPAD_Y, "GAMEPAD_Y") ENTRY(GAMEPAD_Z, "GAMEPAD_Z")                       \
    ENTRY(GAMEPAD_DPAD_DOWN, "GAMEPAD_DPAD_DOWN") ENTRY(GAMEPAD_DPAD_LEFT, "GAMEPAD_DPAD_LEFT")                 \
    ENTRY(GAMEPAD_DPAD_RIGHT, "GAMEPAD_DPAD_RIGHT") ENTRY(GAMEPAD_DPAD_UP, "GAMEPAD_DPAD_UP")                   \
    ENTRY(GAMEPAD_DPAD_CENTER, "GAMEPAD_DPAD_CENTER")
