#include "platform/keydecode.h"

#include "platform/codepage.h"

namespace platform {

namespace {

// Modifier bits as the xterm parameter carries them (parameter = 1 + bits).
constexpr int mod_shift = 1;
constexpr int mod_alt = 2;
constexpr int mod_ctrl = 4;

// The PC codes of one key: plain, with Shift, with Ctrl, with Alt (-1: the PC has none).
struct KeyCodes {
    int plain, shift, ctrl, alt;
};

// The code of a key with its modifiers. Shift that gives no code of its own is ignored,
// as the PC reports the plain key then; other combinations without a code give -1.
int pick(const KeyCodes& k, int mods) {
    switch (mods) {
    case 0: return k.plain;
    case mod_shift: return k.shift >= 0 ? k.shift : k.plain;
    case mod_ctrl: return k.ctrl;
    case mod_alt: return k.alt;
    case mod_shift | mod_ctrl: return k.ctrl;
    case mod_shift | mod_alt: return k.alt;
    default: return -1;
    }
}

constexpr KeyCodes key_up{328, -1, 397, 408};
constexpr KeyCodes key_down{336, -1, 401, 416};
constexpr KeyCodes key_right{333, -1, 372, 413};
constexpr KeyCodes key_left{331, -1, 371, 411};
constexpr KeyCodes key_home{327, -1, 375, 407};
constexpr KeyCodes key_end{335, -1, 373, 415};
constexpr KeyCodes key_gold{332, -1, 399, -1};
constexpr KeyCodes key_pgup{329, -1, 388, 409};
constexpr KeyCodes key_pgdn{337, -1, 374, 417};
constexpr KeyCodes key_insert{338, -1, 402, 418};
constexpr KeyCodes key_delete{339, -1, 403, 419};
constexpr KeyCodes key_shift_tab{271, -1, -1, -1};
constexpr KeyCodes key_none{-1, -1, -1, -1};

constexpr KeyCodes key_f[12] = {
    {315, 340, 350, 360}, {316, 341, 351, 361}, {317, 342, 352, 362}, {318, 343, 353, 363},
    {319, 344, 354, 364}, {320, 345, 355, 365}, {321, 346, 356, 366}, {322, 347, 357, 367},
    {323, 348, 358, 368}, {324, 349, 359, 369}, {389, 391, 393, 395}, {390, 392, 394, 396},
};

// Keypad keys in application mode: the operators and Enter keep their PC codes with Ctrl and
// Alt; the digits and the point arrive as typed characters, as with NumLock on.
constexpr KeyCodes key_kp_plus{43, -1, 400, 334};
constexpr KeyCodes key_kp_minus{45, -1, 398, 330};
constexpr KeyCodes key_kp_star{42, -1, 406, 311};
constexpr KeyCodes key_kp_slash{47, -1, 405, 420};
constexpr KeyCodes key_kp_enter{13, -1, 10, 422};

// Alt + letter: the PC's Alt scan codes, a..z.
constexpr int alt_letter[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                                305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};

// Alt + a digit or punctuation character: the code of the key that carries it.
int alt_of_symbol(int c) {
    if (c >= '1' && c <= '9') return 376 + (c - '1');
    switch (c) {
    case '0': return 385;
    case '!': return 376;
    case '@': return 377;
    case '#': return 378;
    case '$': return 379;
    case '%': return 380;
    case '^': return 381;
    case '&': return 382;
    case '*': return 383;
    case '(': return 384;
    case ')': return 385;
    case '`':
    case '~': return 297;
    case '-':
    case '_': return 386;
    case '=':
    case '+': return 387;
    case '\\':
    case '|': return 299;
    case '[':
    case '{': return 282;
    case ']':
    case '}': return 283;
    case ';':
    case ':': return 295;
    case '\'':
    case '"': return 296;
    case ',':
    case '<': return 307;
    case '.':
    case '>': return 308;
    case '/':
    case '?': return 309;
    case ' ': return ' '; // the PC has no Alt+Space of its own
    default: return -1;
    }
}

// Ctrl + a digit or punctuation character, where the PC gives one.
int ctrl_of_symbol(int c) {
    switch (c) {
    case '2':
    case '@':
    case ' ': return 259;
    case '6':
    case '^': return 30;
    case '-':
    case '_': return 31;
    case '[':
    case '{': return 27;
    case '\\':
    case '|': return 28;
    case ']':
    case '}': return 29;
    default: return -1;
    }
}

// A character key k (a Unicode code point, as modifyOtherKeys and CSI u report it) with
// modifiers.
int char_key_code(uint32_t k, int mods) {
    switch (k) {
    case 13: return pick({13, -1, 10, 284}, mods);
    case 9: return pick({9, 271, 404, 421}, mods);
    case 27: return pick({27, -1, 27, 257}, mods);
    case 8:
    case 127: return pick({8, -1, 127, 270}, mods);
    default: break;
    }
    if (k < 32) return mods == 0 ? static_cast<int>(k) : -1;
    if (k < 127) {
        int c = static_cast<int>(k);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            int lower = c | 0x20;
            int shifted = c & ~0x20;
            return pick({c, shifted, lower - 'a' + 1, alt_letter[lower - 'a']}, mods);
        }
        return pick({c, -1, ctrl_of_symbol(c), alt_of_symbol(c)}, mods);
    }
    if ((mods & ~mod_shift) != 0) return -1;
    int b = edition_byte_of(k);
    // Only the code page's own characters: its glyphs for the control range stand for
    // control bytes, which a typed character must not become.
    return b >= 0x80 ? b : -1;
}

// The key of a CSI sequence whose final byte is a letter, or of an SS3 sequence.
const KeyCodes& letter_key(uint8_t f) {
    switch (f) {
    case 'A': return key_up;
    case 'B': return key_down;
    case 'C': return key_right;
    case 'D': return key_left;
    case 'H': return key_home;
    case 'F': return key_end;
    case 'E':
    case 'G': return key_gold; // the Linux console's keypad centre is CSI G
    case 'P': return key_f[0];
    case 'Q': return key_f[1];
    case 'R': return key_f[2];
    case 'S': return key_f[3];
    default: return key_none;
    }
}

// The key of "CSI n ~", and the Shift its number carries: the Linux console and rxvt send
// Shift+F3..F10 as 25~..34~ (their Shift+F1 and F2 are 23~ and 24~, which stay F11 and F12).
const KeyCodes& tilde_key(uint32_t n, int* shift) {
    *shift = 0;
    switch (n) {
    case 1:
    case 7: return key_home;
    case 2: return key_insert;
    case 3: return key_delete;
    case 4:
    case 8: return key_end;
    case 5: return key_pgup;
    case 6: return key_pgdn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return key_f[n - 11];
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return key_f[n - 12];
    case 23:
    case 24: return key_f[n - 13];
    case 25:
    case 26: *shift = mod_shift; return key_f[n - 23];
    case 28:
    case 29: *shift = mod_shift; return key_f[n - 24];
    case 31:
    case 32:
    case 33:
    case 34: *shift = mod_shift; return key_f[n - 25];
    default: return key_none;
    }
}

// The modifiers of rxvt's final bytes after "CSI n": '$' Shift, '^' Ctrl, '@' Ctrl+Shift
// (with n as for '~'); -1 for any other byte.
int rxvt_mods(uint8_t f) {
    switch (f) {
    case '$': return mod_shift;
    case '^': return mod_ctrl;
    case '@': return mod_ctrl | mod_shift;
    default: return -1;
    }
}

// Modifier bits of an xterm modifier parameter (0 or 1: none), or -1 for bits no PC key has.
int mods_of(uint32_t param) {
    if (param <= 1) return 0;
    if (param > 8) return -1;
    return static_cast<int>(param - 1);
}

// Adds the Alt of a preceding ESC; -1 stays -1.
int with_alt(int mods, bool alt) {
    return (mods >= 0 && alt) ? (mods | mod_alt) : mods;
}

constexpr uint32_t param_cap = 0x7FFFFFFF; // larger parameters saturate (and match no key)

} // namespace

void KeyDecoder::feed(const uint8_t* bytes, size_t n, uint32_t now_ms) {
    if (n == 0) return;
    if (pending() && now_ms - last_ms_ >= key_escape_delay_ms) timeout();
    for (size_t i = 0; i < n; ++i) step(bytes[i]);
    last_ms_ = now_ms;
}

bool KeyDecoder::pending() const {
    return state_ != State::ground;
}

uint32_t KeyDecoder::ms_left(uint32_t now_ms) const {
    if (!pending()) return 0;
    uint32_t gone = now_ms - last_ms_;
    return gone >= key_escape_delay_ms ? 0 : key_escape_delay_ms - gone;
}

bool KeyDecoder::next(KeyStroke* out) {
    if (out_.empty()) return false;
    *out = out_.front();
    out_.pop_front();
    return true;
}

void KeyDecoder::timeout() {
    State s = state_;
    state_ = State::ground;
    switch (s) {
    case State::esc: emit_code(27); break;
    case State::esc_esc: emit_code(257); break;
    // "ESC [" and "ESC O" alone were Alt+[ and Alt+O (Alt+Shift+O is Alt+O on the PC);
    // a sequence cut short after more bytes is dropped.
    case State::csi:
        if (seq_bytes_ == 0 && !alt_) emit_code(282);
        break;
    case State::ss3:
        if (seq_bytes_ == 0 && !alt_) emit_code(280);
        break;
    default: break;
    }
}

void KeyDecoder::emit_code(int code) {
    if (code <= 0 || code >= 512) return;
    if (code < 256) {
        out_.push_back(KeyStroke{static_cast<uint8_t>(code), 0});
    } else {
        out_.push_back(KeyStroke{0, static_cast<uint8_t>(code - 256)});
    }
}

void KeyDecoder::start_sequence(State s, bool alt) {
    state_ = s;
    alt_ = alt;
    foreign_ = false;
    seq_bytes_ = 0;
    nparams_ = 0;
    for (uint32_t& p : params_) p = 0;
}

void KeyDecoder::ground(uint8_t b) {
    if (b == 0x1B) {
        state_ = State::esc;
    } else if (b == 0x00) {
        emit_code(259); // Ctrl+2 / Ctrl+@ / Ctrl+Space
    } else if (b == 0x7F || b == 0x08) {
        emit_code(8); // the terminal's Backspace is 0x7F, Ctrl+H 0x08: both are backspace
    } else if (b < 0x80) {
        emit_code(b);
    } else if (b >= 0xC2 && b <= 0xF4) {
        start_sequence(State::utf8, false);
        if (b < 0xE0) {
            utf8_need_ = 1, cp_ = b & 0x1F, utf8_min_ = 0x80;
        } else if (b < 0xF0) {
            utf8_need_ = 2, cp_ = b & 0x0F, utf8_min_ = 0x800;
        } else {
            utf8_need_ = 3, cp_ = b & 0x07, utf8_min_ = 0x10000;
        }
    }
    // Other bytes from 0x80 up cannot start a UTF-8 character: dropped.
}

void KeyDecoder::step(uint8_t b) {
    switch (state_) {
    case State::ground: ground(b); return;

    case State::esc:
        if (b == 0x1B) {
            state_ = State::esc_esc;
        } else if (b == '[') {
            start_sequence(State::csi, false);
        } else if (b == 'O') {
            start_sequence(State::ss3, false);
        } else if (b >= 0x80) {
            state_ = State::ground;
            ground(b);
            if (state_ == State::utf8) alt_ = true; // Alt + a non-ASCII character: no PC key
        } else {
            state_ = State::ground;
            emit_code(char_key_code(b, mod_alt));
        }
        return;

    case State::esc_esc:
        // ESC ESC [ ... and ESC ESC O ... are Alt + a sequence key; otherwise Alt+Esc.
        if (b == '[') {
            start_sequence(State::csi, true);
        } else if (b == 'O') {
            start_sequence(State::ss3, true);
        } else {
            state_ = State::ground;
            emit_code(257);
            step(b);
        }
        return;

    case State::csi:
    case State::ss3:
        if (b == '$' && state_ == State::csi && !foreign_ && nparams_ == 1) {
            // rxvt's Shift form "CSI n $": a final byte here, never an intermediate.
            state_ = State::ground;
            finish_csi(b);
        } else if (b >= 0x20 && b <= 0x3F) {
            param_byte(b);
        } else if (b >= 0x40 && b <= 0x7E) {
            State s = state_;
            state_ = State::ground;
            if (s == State::csi && b == '[' && seq_bytes_ == 0) {
                state_ = State::csi_bracket; // the Linux console's "ESC [ [ A" .. "E": F1-F5
            } else if (s == State::csi) {
                finish_csi(b);
            } else {
                finish_ss3(b);
            }
        } else {
            // A byte that cannot be part of a sequence: the sequence so far is dropped and
            // the byte starts afresh.
            state_ = State::ground;
            step(b);
        }
        return;

    case State::csi_bracket:
        state_ = State::ground;
        if (b >= 'A' && b <= 'E') {
            emit_code(pick(key_f[b - 'A'], with_alt(0, alt_)));
        } else if (!(b >= 0x20 && b <= 0x7E)) {
            step(b);
        }
        return;

    case State::utf8:
        if ((b & 0xC0) != 0x80) {
            state_ = State::ground; // cut short: dropped
            step(b);
            return;
        }
        cp_ = (cp_ << 6) | (b & 0x3F);
        if (--utf8_need_ > 0) return;
        state_ = State::ground;
        if (alt_ || cp_ < utf8_min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF)) return;
        {
            // A double-byte character arrives as its lead and its trail byte.
            uint8_t bytes[2];
            if (edition_double_byte && edition_bytes_of(cp_, bytes) == 2) {
                out_.push_back(KeyStroke{bytes[0], 0});
                out_.push_back(KeyStroke{bytes[1], 0});
                return;
            }
            int c = char_key_code(cp_, 0);
            if (c == 0xE0) {
                // A typed character 0xE0 is a character stroke, never an extended-key prefix.
                out_.push_back(KeyStroke{0xE0, 0});
            } else {
                emit_code(c);
            }
        }
        return;
    }
}

void KeyDecoder::param_byte(uint8_t b) {
    if (seq_bytes_ < 1000) ++seq_bytes_; // only "none yet" matters; never overflows
    if (nparams_ == 0) nparams_ = 1;
    if (b >= '0' && b <= '9') {
        if (nparams_ <= max_params) {
            uint32_t& p = params_[nparams_ - 1];
            p = p > (param_cap - 9) / 10 ? param_cap : p * 10 + (b - '0');
        }
    } else if (b == ';') {
        if (nparams_ <= max_params) ++nparams_;
    } else {
        foreign_ = true; // private markers, sub-parameters, intermediates: no key of ours
    }
    if (nparams_ > max_params) foreign_ = true;
}

void KeyDecoder::finish_csi(uint8_t f) {
    if (foreign_) return;
    int mods = -1;
    int code = -1;
    if (f == '~') {
        if (nparams_ == 3 && params_[0] == 27) {
            // xterm modifyOtherKeys: CSI 27 ; modifier ; key ~
            mods = with_alt(mods_of(params_[1]), alt_);
            if (mods >= 0) code = char_key_code(params_[2], mods);
        } else if (nparams_ == 1 || nparams_ == 2) {
            mods = with_alt(mods_of(nparams_ == 2 ? params_[1] : 0), alt_);
            int shift = 0;
            const KeyCodes& k = tilde_key(params_[0], &shift);
            if (mods >= 0) code = pick(k, mods | shift);
        }
    } else if (rxvt_mods(f) >= 0) {
        // rxvt: CSI n $, CSI n ^, CSI n @
        if (nparams_ == 1) {
            int shift = 0;
            const KeyCodes& k = tilde_key(params_[0], &shift);
            code = pick(k, with_alt(rxvt_mods(f) | shift, alt_));
        }
    } else if (f >= 'a' && f <= 'd') {
        // rxvt's Shift with the cursor keys: CSI a..d
        if (nparams_ == 0)
            code = pick(letter_key(static_cast<uint8_t>(f - 'a' + 'A')), with_alt(mod_shift, alt_));
    } else if (f == 'u') {
        // CSI key ; modifier u
        if (nparams_ == 1 || nparams_ == 2) {
            mods = with_alt(mods_of(nparams_ == 2 ? params_[1] : 0), alt_);
            if (mods >= 0) code = char_key_code(params_[0], mods);
        }
    } else if (f == 'Z') {
        if (nparams_ <= 2) {
            mods = with_alt(mods_of(nparams_ == 2 ? params_[1] : 0), alt_);
            if (mods >= 0) code = pick(key_shift_tab, mods);
        }
    } else if (nparams_ <= 2) {
        // CSI [1 ; modifier] letter
        mods = with_alt(mods_of(nparams_ == 2 ? params_[1] : 0), alt_);
        if (mods >= 0) code = pick(letter_key(f), mods);
    }
    emit_code(code);
}

void KeyDecoder::finish_ss3(uint8_t f) {
    if (foreign_ || nparams_ > 2) return;
    // SS3 [modifier] final, or SS3 1 ; modifier final
    int mods = with_alt(mods_of(nparams_ == 0 ? 0 : params_[nparams_ - 1]), alt_);
    if (mods < 0) return;
    int code = -1;
    switch (f) {
    case 'M': code = pick(key_kp_enter, mods); break;
    case 'j': code = pick(key_kp_star, mods); break;
    case 'k': code = pick(key_kp_plus, mods); break;
    case 'm': code = pick(key_kp_minus, mods); break;
    case 'o': code = pick(key_kp_slash, mods); break;
    case 'n': code = pick({'.', -1, -1, -1}, mods); break;
    case 'u': code = pick(key_gold, mods); break; // the centre key is gold
    case 'a':
    case 'b':
    case 'c':
    case 'd':
        // rxvt's Ctrl with the cursor keys: SS3 a..d
        if (mods == 0 || mods == mod_alt)
            code = pick(letter_key(static_cast<uint8_t>(f - 'a' + 'A')), mods | mod_ctrl);
        break;
    default:
        if (f >= 'p' && f <= 'y') {
            code = pick({'0' + (f - 'p'), -1, -1, -1}, mods);
        } else {
            code = pick(letter_key(f), mods);
        }
        break;
    }
    emit_code(code);
}

} // namespace platform
