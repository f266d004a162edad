// Decoder from the bytes a terminal sends for key presses to the (character byte, scan
// byte) strokes of a PC keyboard. Pure and incremental: bytes go in as they are read, with
// the time they arrived; strokes come out in order. It knows the xterm-style sequences
// (CSI with a modifier parameter, SS3, modifyOtherKeys and the CSI u form), ESC + key as
// Alt + key, and UTF-8 text (turned into the edition's code page: a double-byte
// character into its two bytes). What it does not know it drops
// whole, so no stray characters reach the program.
#pragma once

#include "platform/keyboard.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform {

// How long an incomplete sequence waits for its next byte before it is taken as typed:
// a lone ESC is Esc, an "ESC [" or "ESC O" with nothing after it is Alt+[ or Alt+O.
constexpr uint32_t key_escape_delay_ms = 25;

struct KeyDecoder {
    // Feeds bytes that arrived at now_ms (a millisecond clock that may wrap). An incomplete
    // sequence whose last byte came key_escape_delay_ms or more before now_ms is ended first.
    void feed(const uint8_t* bytes, size_t n, uint32_t now_ms);
    // Ends the incomplete sequence now (its delay has passed with no further byte).
    void timeout();
    // Whether an incomplete sequence waits for more bytes.
    bool pending() const;
    // Milliseconds of the delay still left at now_ms (0 when nothing waits or it is due).
    uint32_t ms_left(uint32_t now_ms) const;
    // Takes the next decoded stroke; false when none is ready.
    bool next(KeyStroke* out);
    // Whether a decoded stroke is ready for next.
    bool ready() const { return !out_.empty(); }

  private:
    enum class State { ground, esc, esc_esc, csi, ss3, csi_bracket, utf8 };
    static constexpr int max_params = 4;

    void step(uint8_t b);
    void ground(uint8_t b);
    void start_sequence(State s, bool alt);
    void param_byte(uint8_t b);
    void finish_csi(uint8_t final_byte);
    void finish_ss3(uint8_t final_byte);
    void emit_code(int code);

    std::deque<KeyStroke> out_;
    State state_ = State::ground;
    bool alt_ = false;     // an ESC came before the sequence
    bool foreign_ = false; // the sequence holds bytes no known key uses
    int seq_bytes_ = 0;    // bytes after the sequence's introducer
    int nparams_ = 0;      // parameters seen so far (0 when none)
    uint32_t params_[max_params] = {};
    uint32_t cp_ = 0;       // UTF-8: code point so far
    int utf8_need_ = 0;     // UTF-8: continuation bytes still due
    uint32_t utf8_min_ = 0; // UTF-8: smallest code point of this length
    uint32_t last_ms_ = 0;  // arrival of the last byte
};

} // namespace platform
