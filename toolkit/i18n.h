// The message texts of the edition. A user-visible text is written in English in the code,
// as _("..."); in the other editions _() gives its translation from the edition's catalogue
// (po/<edition>.po), which the build compiles into a table in the edition's code page
// (i18n_catalogue.h, generated), so no catalogue file is read at run time. The look-up
// happens at compile time: _() takes only a literal, so a text from a server or a file can
// never be taken for a catalogue key, and a text without a translation stays in English.
#pragma once

#include "i18n_catalogue.h"

namespace i18n {

consteval int compare_texts(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// The edition's text for the English text id (catalogue_entries is sorted by id).
__attribute__((format_arg(1))) consteval const char* translate(const char* id) {
    int lo = 0, hi = catalogue_size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compare_texts(catalogue_entries[mid].id, id);
        if (c == 0) return catalogue_entries[mid].text;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return id;
}

} // namespace i18n

#define _(s) (::i18n::translate(s))
