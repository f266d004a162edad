// The one version stamp of the three programs: the client's banner, version box, general
// help and info line, and the header of zelk.bin, on which client and converter must agree.
#pragma once

#include "toolkit/i18n.h"

// The version number, for the texts that are put together at compile time.
#define ZELK_VERSION_NUMBER "0.70"

// The client's one-line description, in the edition's language.
constexpr const char* zelk_description = _("a full-screen FTP client for the text terminal");
// The version as the texts show it (a blank on either side) and the build stamps.
constexpr const char* zelk_version = " " ZELK_VERSION_NUMBER " ";
constexpr const char* zelk_build_date = "Apr 30 1996";
constexpr const char* zelk_banner_time = "13:26:26";
constexpr const char* zelk_compile_time = "13:26:07";
