// The edition's texts as the programs show them: each translation goes out to the terminal
// whole and reads back as the same bytes. In the Traditional Chinese edition this test links
// the Big5 table of the catalogue's characters that keyprobe and zelk-opt carry, so a
// character missing from it (it would show as two blanks there) fails here.
#include "platform/codepage.h"
#include "toolkit/i18n.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CatalogueTexts, EveryTranslationShowsWholeAndReadsBack) {
    if (i18n::catalogue_size == 0) GTEST_SKIP() << "the English edition has no catalogue";
    for (int i = 0; i < i18n::catalogue_size; ++i) {
        const std::string text = i18n::catalogue_entries[i].text;
        const std::string shown = platform::edition_to_utf8(text, true);
        EXPECT_EQ(platform::display_text(shown), text) << i18n::catalogue_entries[i].id;
        if constexpr (platform::edition_double_byte) {
            // Every lead byte starts a character: no half of one shows as a blank.
            for (size_t k = 0; k < text.size();) {
                const size_t len = platform::edition_char_length(text.data() + k, text.size() - k);
                EXPECT_FALSE(len == 1 &&
                             platform::edition_lead_byte(static_cast<unsigned char>(text[k])))
                    << i18n::catalogue_entries[i].id << " at byte " << k;
                k += len;
            }
        }
    }
}

} // namespace
