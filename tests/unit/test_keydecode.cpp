// The terminal key decoder: measured byte sequences of tmux and xterm, split reads, the
// Esc delay, sequences it must drop whole, and typed UTF-8.
#include "platform/keydecode.h"
#include "toolkit/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using platform::KeyDecoder;
using platform::KeyStroke;

namespace {

// A character of 0 or 0xE0 marks an extended key, whose code is 256 plus its scan byte: F1 has
// scan byte 59 and gives 315. Other characters are their own code.
int code_of(const KeyStroke& s) {
    return (s.ch != 0 && s.ch != 0xE0) ? s.ch : 256 + s.scan;
}

// Takes finished strokes only. Bytes that still wait for the rest of their sequence stay in the
// decoder, so a caller who wants them resolved must call timeout() first.
std::vector<int> drain(KeyDecoder& d) {
    std::vector<int> codes;
    KeyStroke s{};
    while (d.next(&s)) codes.push_back(code_of(s));
    return codes;
}

// The time is in milliseconds and is chosen by the test, so no test here has to sleep.
void feed(KeyDecoder& d, const std::string& bytes, uint32_t at) {
    d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at);
}

// The codes of bytes that arrive in one read, with the delay passed after them.
std::vector<int> decode(const std::string& bytes) {
    KeyDecoder d;
    feed(d, bytes, 1000);
    // A lone ESC or a sequence cut short stays pending, since more bytes could follow. Ending the
    // delay by hand forces the decision, and without it "\x1b" would give no code at all.
    if (d.pending()) d.timeout();
    return drain(d);
}

// The codes of the same bytes read in pieces at the same moment.
std::vector<int> decode_split(const std::string& bytes, const std::vector<size_t>& cuts) {
    // The cuts are offsets in rising order. For three bytes, cuts 1 and 2 feed one byte at a time.
    // Each piece carries the same time, so the delay cannot run out between them and only the
    // splitting itself is tested.
    KeyDecoder d;
    size_t from = 0;
    for (size_t cut : cuts) {
        feed(d, bytes.substr(from, cut - from), 1000);
        from = cut;
    }
    // The piece after the last cut; with no cuts this is the whole string.
    feed(d, bytes.substr(from), 1000);
    if (d.pending()) d.timeout();
    return drain(d);
}

// "\e" ESC, "^X" a control byte ("^?" 0x7F), "\xNN" any byte, "\\" a backslash.
std::string from_notation(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'e') {
            out += '\x1b';
            ++i;
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (c == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            // The bound i + 3 makes sure that both hex digits exist. Skipping 3 here and 1 in the
            // loop header passes the four characters of "\x1b".
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (c == '^' && i + 1 < text.size()) {
            char n = text[i + 1];
            // Flipping bit 0x40 turns the letter into its control byte: '[' is 0x5B and gives
            // 0x1B, 'A' is 0x41 and gives 0x01.
            out += static_cast<char>(n == '?' ? 0x7F : (n ^ 0x40));
            ++i;
        } else {
            // A backslash or caret that begins none of the forms above, or stands too near the
            // end, is kept as an ordinary character.
            out += c;
        }
    }
    return out;
}

struct Measured {
    std::string label;    // the key and where it was measured
    std::string notation; // the bytes as the fixture writes them
    std::string bytes;
    std::vector<int> expected;
};

// Reads tab-separated rows: the expected code, the bytes in notation, the key, and where it was
// measured. A file that cannot be opened gives an empty list, not an error.
std::vector<Measured> load_measured() {
    std::vector<Measured> rows;
    std::ifstream in(ZELK_SOURCE_DIR "/tests/fixtures/keys/sequences.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        // Rows with fewer than four fields are passed over, because the label and the bytes below
        // need all four.
        if (f.size() < 4) continue;
        Measured m{f[2] + " (" + f[3] + ")", f[1], from_notation(f[1]), {}};
        // With "none" the list stays empty, which means that the decoder must drop the sequence
        // without giving a key.
        if (f[0] != "none") m.expected.push_back(std::stoi(f[0]));
        rows.push_back(m);
    }
    return rows;
}

TEST(KeyDecodeMeasured, EverySequenceGivesItsCode) {
    std::vector<Measured> rows = load_measured();
    // Stops the test when the fixture is absent; the loop below would otherwise run over nothing
    // and pass.
    ASSERT_GT(rows.size(), 300u) << "fixture missing or cut short";
    for (const Measured& m : rows) {
        EXPECT_EQ(decode(m.bytes), m.expected) << m.label << ": " << m.notation;
    }
}

TEST(KeyDecodeMeasured, ReadsSplitAtAnyPointGiveTheSameCodes) {
    for (const Measured& m : load_measured()) {
        // Starting at 1 and ending before the size keeps both pieces non-empty, so ESC [ A is cut
        // after byte 1 and after byte 2. A sequence of one byte has no cut to try.
        for (size_t cut = 1; cut < m.bytes.size(); ++cut) {
            EXPECT_EQ(decode_split(m.bytes, {cut}), m.expected)
                << m.label << ": " << m.notation << " cut at " << cut;
        }
        // The hardest split: every byte arrives in a read of its own, so the decoder must keep its
        // state across each of them.
        std::vector<size_t> every;
        for (size_t cut = 1; cut < m.bytes.size(); ++cut) every.push_back(cut);
        EXPECT_EQ(decode_split(m.bytes, every), m.expected) << m.label << " byte by byte";
    }
}

TEST(KeyDecodeMeasured, KeysTypedInOneBurstStayApart) {
    // Everything measured, back to back in one read, then 'x' to show nothing was swallowed;
    // only the sequences that need the delay to end are left out.
    std::string all;
    std::vector<int> expected;
    for (const Measured& m : load_measured()) {
        // These are beginnings of longer sequences, so the bytes of the next row would join them:
        // ESC followed by ESC [ A reads as alt-up (408), not as 27 and 328.
        if (m.bytes == "\x1b" || m.bytes == "\x1bO" || m.bytes == "\x1b[" || m.bytes == "\x1b\x1b")
            continue;
        all += m.bytes;
        // Rows that expect nothing add their bytes but no code, so this also shows that a dropped
        // sequence does no harm to its neighbours.
        expected.insert(expected.end(), m.expected.begin(), m.expected.end());
    }
    all += 'x';
    expected.push_back('x');
    EXPECT_EQ(decode(all), expected);
}

// One row of the three tables that go through decode(), so the delay has run out after the last
// byte and the codes include what that releases.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> codes;
};

// Forms of the same keys that other terminals (and other modes) send.
const Case other_forms[] = {
    {"CSI cursor keys (no keypad mode)", "\x1b[A\x1b[B\x1b[C\x1b[D", {328, 336, 333, 331}},
    {"CSI and SS3 Home/End", "\x1b[H\x1b[F\x1bOH\x1bOF", {327, 335, 327, 335}},
    {"Home/End as 7~ and 8~", "\x1b[7~\x1b[8~", {327, 335}},
    {"F1-F4 as 11~..14~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {315, 316, 317, 318}},
    {"F1-F5 of the Linux console",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {315, 316, 317, 318, 319}},
    {"SS3 with a modifier", "\x1bO5P\x1bO2Q\x1bO3R\x1bO1;5S", {350, 341, 362, 353}},
    {"CSI F1-F4 with a modifier", "\x1b[1;5P\x1b[1;2S", {350, 343}},
    {"Alt through a doubled ESC", "\x1b\x1b[A\x1b\x1bOP\x1b\x1b[5~", {408, 360, 409}},
    {"Alt by ESC and by the modifier", "\x1b\x1b[1;3A", {408}},
    {"shift with ctrl or alt drops the shift", "\x1b[1;6D\x1b[1;4C\x1b[15;6~", {371, 413, 354}},
    {"CSI u: ctrl-enter, ctrl-tab, alt-enter", "\x1b[13;5u\x1b[9;5u\x1b[13;3u", {10, 404, 284}},
    {"CSI u: ctrl and alt letters", "\x1b[97;5u\x1b[122;3u\x1b[65;4u", {1, 300, 286}},
    {"CSI u: ctrl-backspace, alt-backspace", "\x1b[127;5u\x1b[127;3u", {127, 270}},
    {"CSI u: alt-esc, ctrl-minus", "\x1b[27;3u\x1b[45;5u", {257, 31}},
    {"modifyOtherKeys: shift-tab, alt-tab", "\x1b[27;2;9~\x1b[27;3;9~", {271, 421}},
    {"modifyOtherKeys: ctrl-letters of level 2", "\x1b[27;5;97~\x1b[27;5;104~", {1, 8}},
    {"CSI Z with shift stated", "\x1b[1;2Z", {271}},
    {"gold and ctrl-gold", "\x1b[E\x1bOE\x1b[1;5E\x1bOu", {332, 332, 399, 332}},
    {"keypad operators with modifiers",
     "\x1bO5k\x1bO3m\x1bO5j\x1bO3o\x1bO5M",
     {400, 330, 406, 420, 10}},
    {"keypad digits and point in keypad mode", "\x1bOp\x1bOq\x1bOy\x1bOn", {'0', '1', '9', '.'}},
    {"ESC + shifted punctuation",
     "\x1b!\x1b@\x1b(\x1b)\x1b_\x1b+\x1b|\x1b{\x1b}\x1b:\x1b\"\x1b<\x1b>\x1b?\x1b~",
     {376, 377, 384, 385, 386, 387, 299, 282, 283, 295, 296, 307, 308, 309, 297}},
    {"ESC + ctrl-H is alt-backspace", "\x1b\x08", {270}},
    {"ESC ESC then a key is alt-esc and the key",
     "\x1b\x1b"
     "a",
     {257, 'a'}},
    {"three ESCs", "\x1b\x1b\x1b", {257, 27}},
    {"Backspace both ways", "\x7f\x08", {8, 8}},
    {"Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Ctrl-\\ arrive as keys",
     "\x03\x1a\x13\x11\x1c",
     {3, 26, 19, 17, 28}},
    // The Linux console (infocmp linux: kb2, kf13-kf20) and rxvt / rxvt-unicode (infocmp -x
    // rxvt, rxvt-unicode: kb2, kf11-kf44, kIC..kNXT with 5 and 6, kUP..kRIT, kUP5..kRIT5).
    // Both send Shift+F1 and F2 as F11 and F12 (23~, 24~), then Shift+F3..F10 as 25~..34~.
    {"Linux console: the keypad centre", "\x1b[G", {332}},
    {"Linux console and rxvt: Shift+F3..F10",
     "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
     {342, 343, 344, 345, 346, 347, 348, 349}},
    {"rxvt: the keypad centre", "\x1bOu", {332}},
    {"rxvt: Shift+F11, F12 (kf21, kf22)", "\x1b[23$\x1b[24$", {391, 392}},
    {"rxvt: Ctrl+F1..F12 (kf23-kf34)",
     "\x1b[11^\x1b[12^\x1b[13^\x1b[14^\x1b[15^\x1b[17^\x1b[18^\x1b[19^\x1b[20^\x1b[21^"
     "\x1b[23^\x1b[24^",
     {350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 393, 394}},
    {"rxvt: Ctrl+Shift+F3..F12 are Ctrl+F (kf35-kf44)",
     "\x1b[25^\x1b[34^\x1b[23@\x1b[24@",
     {352, 359, 393, 394}},
    {"rxvt: shifted editing keys (kIC, kDC, kPRV, kNXT, kHOM, kEND)",
     "\x1b[2$\x1b[3$\x1b[5$\x1b[6$\x1b[7$\x1b[8$",
     {338, 339, 329, 337, 327, 335}},
    {"rxvt: Ctrl with the editing keys (kIC5 .. kEND5)",
     "\x1b[2^\x1b[3^\x1b[5^\x1b[6^\x1b[7^\x1b[8^",
     {402, 403, 388, 374, 375, 373}},
    {"rxvt: Ctrl+Shift with the editing keys are Ctrl (kIC6 .. kEND6)",
     "\x1b[2@\x1b[5@\x1b[8@",
     {402, 388, 373}},
    {"rxvt: Shift with the cursor keys (kUP, kDN, kRIT, kLFT)",
     "\x1b[a\x1b[b\x1b[c\x1b[d",
     {328, 336, 333, 331}},
    {"rxvt: Ctrl with the cursor keys (kUP5, kDN5, kRIT5, kLFT5)",
     "\x1bOa\x1bOb\x1bOc\x1bOd",
     {397, 401, 372, 371}},
    {"rxvt: Alt before its forms (Alt+Ctrl has no PC code)",
     "\x1b\x1b[2$\x1b\x1bOd\x1b\x1b[5^",
     {418}},
};

// In forms such as ESC [ 1 ; 5 P the second number is 1 plus shift (1), alt (2) and ctrl (4), so 5
// is ctrl and gives ctrl-f1 (350). With 6, ctrl and shift, the shift is dropped and ctrl-left
// (371) remains. Alt with ctrl has no code: of the three sequences in the last row, only
// alt-insert (418) comes out.
TEST(KeyDecode, OtherFormsOfTheKeys) {
    for (const Case& c : other_forms) EXPECT_EQ(decode(c.bytes), c.codes) << c.what;
}

// Sequences that stand for no PC key, each followed by 'x', which must come through alone.
const Case dropped[] = {
    {"unknown tilde number", "\x1b[99~x", {'x'}},
    {"unknown final byte", "\x1b[1;5Xx", {'x'}},
    {"device attributes reply", "\x1b[?1;2cx", {'x'}},
    {"cursor position report", "\x1b[24;80Rx", {'x'}},
    {"SGR mouse report", "\x1b[<0;12;5Mx", {'x'}},
    {"focus event", "\x1b[Ix", {'x'}},
    {"sub-parameters", "\x1b[1:2Ax", {'x'}},
    {"too many parameters", "\x1b[1;2;3;4;5Ax", {'x'}},
    {"huge parameter", "\x1b[99999999999999999999~x", {'x'}},
    {"meta modifier", "\x1b[1;9Ax", {'x'}},
    {"ctrl+alt has no PC code", "\x1b[1;7Ax\x1b[27;7;97~x", {'x', 'x'}},
    {"ctrl with a keypad digit", "\x1bO5px", {'x'}},
    {"alt with shift-tab", "\x1b[1;3Zx", {'x'}},
    {"tmux's own key numbers", "\x1b[1106354;5ux", {'x'}},
    {"ctrl-8 has no PC code", "\x1b[27;5;56~x", {'x'}},
    {"unknown SS3 final", "\x1bOzx", {'x'}},
    {"alt with a control byte", "\x1b\x01x", {'x'}},
    {"a thousand parameter bytes", "\x1b[" + std::string(1000, '1') + "~x", {'x'}},
    {"cut by a control byte", "\x1b[1\x03", {3}},
    {"cut by a new sequence", "\x1b[12\x1b[A", {328}},
    {"cut SS3", "\x1bO5\x1bOP", {315}},
    {"cut short at the end", "\x1b[1;5", {}},
    {"SS3 cut short at the end", "\x1bO5", {}},
    {"doubled ESC with a cut CSI", "\x1b\x1b[", {}},
    {"rxvt's final bytes after two parameters", "\x1b[2;5^x\x1b[3;2@x", {'x', 'x'}},
    {"a '$' after two parameters stays an intermediate", "\x1b[1;2$~x\x1b[1;2$yx", {'x', 'x'}},
    {"a '$' in a private sequence (a mode report)", "\x1b[?1036;1$yx", {'x'}},
};

// The 'x' shows that the decoder found the true end of the sequence: stopping early would let
// stray parameter characters through as typed keys, stopping late would swallow the 'x'. A control
// byte or a new ESC inside a sequence ends it but is not lost, so ESC [ 1 followed by byte 3 still
// gives 3.
TEST(KeyDecode, UnknownSequencesAreDroppedWhole) {
    for (const Case& c : dropped) EXPECT_EQ(decode(c.bytes), c.codes) << c.what;
}

// Typed text: CP437 has the character, or it is dropped; broken UTF-8 is dropped.
const Case typed_text[] = {
    {"e acute", "\xc3\xa9", {130}},
    {"pound sign and box corner", "\xc2\xa3\xe2\x94\x8c", {156, 218}},
    {"alpha is the byte 0xE0: a character, not a prefix",
     "\xce\xb1"
     "b",
     {256, 'b'}},
    {"euro sign is not in CP437",
     "\xe2\x82\xac"
     "x",
     {'x'}},
    {"emoji", "\xf0\x9f\x98\x80x", {'x'}},
    {"glyphs of control bytes never become control keys", "\xe2\x98\xba\xe2\x8c\x82x", {'x'}},
    {"stray continuation byte", "\x80x", {'x'}},
    {"bytes that start nothing", "\xff\xc0\xc1\xf5x", {'x'}},
    {"overlong form", "\xc0\x80\xe0\x80\xa9x", {'x'}},
    {"surrogate", "\xed\xa0\x80x", {'x'}},
    {"beyond Unicode", "\xf4\x90\x80\x80x", {'x'}},
    {"cut by an ASCII byte", "\xc3x", {'x'}},
    {"cut by ESC", "\xe2\x94\x1b[A", {328}},
    {"cut short at the end", "\xe2\x94", {}},
    {"alt with a non-ASCII character", "\x1b\xc3\xa9x", {'x'}},
};

// A character comes out as its CP437 byte, so e acute gives 130. A byte that breaks off a UTF-8
// character still counts for itself: 'x' is typed, and ESC starts a new sequence. Glyphs that
// CP437 draws for control bytes are dropped, or a typed smiley would act as Ctrl-A.
TEST(KeyDecode, TypedCharacters) {
    for (const Case& c : typed_text) EXPECT_EQ(decode(c.bytes), c.codes) << c.what;
}

TEST(KeyDecode, AlphaIsACharacterStroke) {
    KeyDecoder d;
    feed(d, "\xce\xb1", 0);
    KeyStroke s{};
    // A complete character is ready at once, with no need for timeout().
    ASSERT_TRUE(d.next(&s));
    // Looks at the stroke itself, because code_of gives 256 for a character of 0 as well as for
    // 0xE0 when the scan byte is 0.
    EXPECT_EQ(s.ch, 0xE0);
    EXPECT_EQ(s.scan, 0);
}

// ESC and then a key: Alt+key within the delay, two keys after it.
struct Timed {
    const char* what;
    std::string first;
    // Time between the two reads; the decoder sees it only as the difference of the times passed
    // to feed().
    uint32_t gap_ms;
    std::string second;
    std::vector<int> codes;
};

// The limit is 25 ms and is exclusive: at 24 ESC and 'a' are alt-a (286), at 25 they are Esc and
// 'a'. When the delay ends after ESC [ or ESC O, those two bytes become alt-[ (282) or alt-O
// (280). The last row expects nothing because its sequence is still waiting for a final byte.
const Timed timed[] = {
    {"ESC then a within the delay", "\x1b", 10, "a", {286}},
    {"ESC then a just inside the delay", "\x1b", 24, "a", {286}},
    {"ESC then a at the delay", "\x1b", 25, "a", {27, 'a'}},
    {"ESC then a after the delay", "\x1b", 40, "a", {27, 'a'}},
    {"ESC [ then A within the delay", "\x1b[", 10, "A", {328}},
    {"ESC [ then A after the delay", "\x1b[", 30, "A", {282, 'A'}},
    {"ESC O then P after the delay", "\x1bO", 30, "P", {280, 'P'}},
    {"a cut sequence after the delay is dropped", "\x1b[1;", 30, "5A", {'5', 'A'}},
    {"ESC ESC then O k within the delay", "\x1b\x1b", 10, "Ok", {334}},
    {"ESC ESC after the delay", "\x1b\x1b", 30, "a", {257, 'a'}},
    {"UTF-8 cut by the delay", "\xc3", 30, "\xa9x", {'x'}},
    {"each byte restarts the delay", "\x1b[1;", 20, "5", {}},
};

TEST(KeyDecode, EscDelay) {
    for (const Timed& t : timed) {
        KeyDecoder d;
        feed(d, t.first, 5000);
        // timeout() is never called in this test, so feed() itself must see that the delay has
        // passed and settle the old bytes before it takes the new ones.
        feed(d, t.second, 5000 + t.gap_ms);
        EXPECT_EQ(drain(d), t.codes) << t.what;
    }
}

TEST(KeyDecode, EachByteRestartsTheDelay) {
    KeyDecoder d;
    feed(d, "\x1b[1;", 0);
    feed(d, "5", 20);
    // 40 ms after the first byte but only 20 after the last one. Measured from the start, the
    // sequence would have been dropped; measured from the latest byte it completes as ctrl-right
    // (372).
    feed(d, "C", 40);
    EXPECT_EQ(drain(d), std::vector<int>{372});
}

TEST(KeyDecode, DelayLeftAndItsEnd) {
    KeyDecoder d;
    EXPECT_FALSE(d.pending());
    // With nothing pending there is no delay to wait for, so the answer is 0, the same as for a
    // delay that has run out; pending() tells the two apart.
    EXPECT_EQ(d.ms_left(0), 0u);
    feed(d, "\x1b", 100);
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(d.ms_left(100), 25u);
    EXPECT_EQ(d.ms_left(110), 15u);
    EXPECT_EQ(d.ms_left(125), 0u);
    KeyStroke s{};
    // Asking ms_left about a later time changes nothing. The ESC is released only by timeout() or
    // by a later feed().
    EXPECT_FALSE(d.next(&s)) << "a lone ESC waits for the delay";
    d.timeout();
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(drain(d), std::vector<int>{27});
}

TEST(KeyDecode, DelayAcrossTheClockWrap) {
    KeyDecoder d;
    feed(d, "\x1b", 0xFFFFFFF0u);
    // From 0xFFFFFFF0 to 5 the 32-bit clock passes through zero: 16 + 5 = 21 ms have gone and 4 of
    // the 25 are left. This works only if the times are subtracted as unsigned numbers, not
    // compared.
    EXPECT_EQ(d.ms_left(0x00000005u), 4u);
    feed(d, "a", 0x00000005u);
    EXPECT_EQ(drain(d), std::vector<int>{286});
    feed(d, "\x1b", 0xFFFFFFF0u);
    // Here 16 + 16 = 32 ms have passed, more than the delay, so Esc and 'a' stay two keys.
    feed(d, "a", 0x00000010u);
    EXPECT_EQ(drain(d), (std::vector<int>{27, 'a'}));
}

// Every code of the name table that some terminal can send comes out of the decoder for
// some sequence, and nothing comes out that has neither a name nor a character.
TEST(KeyDecode, ReachesEveryNamedCodeAndNothingElse) {
    std::vector<std::string> seqs;
    for (const Measured& m : load_measured()) seqs.push_back(m.bytes);
    for (const Case& c : other_forms) seqs.push_back(c.bytes);
    // Final bytes to combine with each modifier number below, whether or not such a key exists.
    // Combinations without a key must give nothing or a valid code.
    const char letters[] = "ABCDEFHPQRSZjkmnopqrstuvwxyM";
    // Runs past the numbers for shift, alt and ctrl, which end at 8, so that 0 and the meta
    // modifier 9 are tried as well.
    for (int m = 0; m <= 9; ++m) {
        for (const char* f = letters; *f != '\0'; ++f) {
            seqs.push_back("\x1b[1;" + std::to_string(m) + *f);
            seqs.push_back("\x1bO" + std::to_string(m) + *f);
            seqs.push_back("\x1b\x1bO" + std::to_string(m) + *f);
        }
        for (int n = 0; n <= 30; ++n) {
            seqs.push_back("\x1b[" + std::to_string(n) + ";" + std::to_string(m) + "~");
        }
        // Key numbers go beyond 255, so values that fit no single byte are tried in both forms,
        // modifyOtherKeys and CSI u.
        for (int k = 0; k < 300; ++k) {
            seqs.push_back("\x1b[27;" + std::to_string(m) + ";" + std::to_string(k) + "~");
            seqs.push_back("\x1b[" + std::to_string(k) + ";" + std::to_string(m) + "u");
        }
    }
    // Each byte alone and each byte after ESC. The strings are built from a char and not from a
    // literal, so byte 0 is really part of them.
    for (int b = 0; b < 256; ++b) {
        seqs.push_back(std::string(1, static_cast<char>(b)));
        seqs.push_back(std::string("\x1b") + static_cast<char>(b));
    }

    std::set<int> named;
    for (const key_name_row& row : key_name_table) named.insert(row.code);
    std::set<int> reached;
    for (const std::string& s : seqs) {
        // decode() makes a new decoder for each sequence, so an unfinished one cannot affect the
        // next.
        for (int code : decode(s)) {
            reached.insert(code);
            EXPECT_TRUE(code > 0 && code < 512) << code;
            // Codes below 256 are characters and need no name. 256 itself is left out too: it is
            // what a typed alpha gives, and the table has no name for it.
            if (code > 256) {
                EXPECT_TRUE(named.count(code)) << "code " << code << " has no name";
            }
        }
    }
    // The other direction: a code added to the name table fails here until some sequence in the
    // lists above produces it.
    for (int code : named) EXPECT_TRUE(reached.count(code)) << "code " << code << " never decoded";
}

} // namespace
