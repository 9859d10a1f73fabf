// One line of the path table file read into its values. The writer puts
// out sixteen fields, so a line is judged field by field: the settings
// (fields 1 to 8) must all be whole and valid or the path is refused, and
// the eight counters after them are taken where they can be read. A field
// the line ends in when the line has no line end (the file was cut there)
// is never trusted: it may have been longer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "network.h"

struct PathRecord {
    std::string system;
    std::string device;
    nettype type = '0';
    int ttybaud = 0;
    int netstat = 0;
    int priority = 0;
    int hbInterval = 0;
    int hbMaxMiss = 0;
    std::uint32_t statistics[MXRSTAT_COUNT] = {};
    // "" when all eight counters were read; else which were not (they are 0).
    std::string statisticsDamage;
};

// A number field of the path table or of its cache updates: decimal digits
// alone (no sign, no blank) within 0..hi. True with *out.
bool ReadPathNumber(std::string_view text, int hi, int* out);

// Reads line (without its line end; ended tells whether it had one) into
// *out. "" when its settings are whole, else why the record is refused.
std::string ReadPathRecord(std::string_view line, bool ended, PathRecord* out);
