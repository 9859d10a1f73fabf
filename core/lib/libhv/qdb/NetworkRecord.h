// One line of the path table file read into its values, and the one rule
// for what a path may hold. The writer puts out sixteen fields, so a line is
// judged field by field: the settings (fields 1 to 8) must all be whole and
// valid or the path is refused, and the eight counters after them are taken
// where they can be read. A field the line ends in when the line has no
// line end (the file was cut there) is never trusted: it may have been
// longer.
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

// The most seconds between heartbeats, and the most heartbeats missed; 0
// leaves either to the agent's own default.
inline constexpr int kPathHeartbeatMax = 3600;

// The path types the database knows: 'l' TLI, 'y' TTY, 's' SCSI, 'f' FDP.
bool PathTypeKnown(nettype type);
// Whether a path of the type keeps its baud rate (the serial ones).
bool PathBaudKept(nettype type);

// What a path may hold, the same for hvconfig, network::create and the
// table's load: a known type; for a type that keeps its baud, 0 (9600) or
// one of the rates the serial agent and the hardware console take; a
// heartbeat interval and a miss count from 0 (the agent's default) to
// kPathHeartbeatMax. The
// baud of any other type is not looked at (it is stored as 0). "" when the
// path may hold them, else why not.
std::string PathSettingsFault(nettype type, int baud, int hbInterval, int hbMaxMiss);

// A path's five settings as the text fields the table file and a cache
// update carry them in.
struct PathSettingsText {
    std::string_view baud, state, priority, interval, misses;
};

// The one reader of a path's numbers, for the table's load and a peer's
// cache update: reads text into out's type and settings and judges them
// by PathSettingsFault. The state and the baud of a type that keeps none
// are set by the reader: unreadable, they count as 0. "" when taken, else
// why not (naming the field as the table file numbers it).
std::string ReadPathSettings(nettype type, const PathSettingsText& text, PathRecord* out);

// Reads line (without its line end; ended tells whether it had one) into
// *out. "" when its settings are whole and PathSettingsFault takes them,
// else why the record is refused. The state (field 5) and the baud of a
// type that keeps none are set by the load: unreadable, they count as 0.
// Whether the system exists is for the caller to check.
std::string ReadPathRecord(std::string_view line, bool ended, PathRecord* out);
