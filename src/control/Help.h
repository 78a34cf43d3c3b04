// The help screen, shown when the command line names no file.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "control/Outcome.h"
#include "control/Session.h"

namespace glimra::control {

// The lines of the help text, in order.
inline constexpr auto kHelpLines = std::to_array<std::string_view>({
    "",
    "   Function:   GLIMRA (GlimRaker) finds readable ASCII text buried in any file",
    "               and displays it on the screen for review by the user.",
    "",
    "     Format:   GLIMRA [filename] [/25] [/M] [/W]",
    "",
    " Parameters:   /25 - Force 25 line output on EGA.  EGA default is 43 lines.",
    "               /M  - Force black and white for single-color composite monitors.",
    "               /W  - Output to a file with the same name, but an .GL extension.",
    "                     Use the output file for later review or word processing.",
    "",
    "    Remarks:   GLIMRA reads the contents of the specified file and ignores",
    "               ASCII 0-31, 33-45, 59-64, 91-96, and 123-255.  The remaining",
    "               characters are considered to make up readable text.  Single",
    "               readable text characters surrounded by two or more un-readable",
    "               text characters are also ignored to improve readability.",
    "",
    "               Readable text is displayed below a reverse video image of the",
    "               file contents, line by line, in order to better identify the",
    "               context in which the text appears.  Pause output by pressing",
    "               the [SPACE] bar.  Stop GLIMRA with the [ESC] key.",
});

// What the printed help (--help) adds after the help text: the options and the
// keys that the help screen leaves out.
inline constexpr auto kPrintedHelpLines = std::to_array<std::string_view>({
    "",
    "    Options:   --pace=N (also --pace N, -p N) - Show at most N chunks a second,",
    "                     1 to 1000000, slow enough for the eye to follow the text.",
    "                     Without it GLIMRA scans as fast as it can.",
    "               --skip=N (-s N), --length=N (-n N) - Start at byte N, stop after",
    "                     N bytes; N as 4096, 0x1F000, 64K (1024) or 2MB (1000).",
    "               --read-size=N (-b N) - Read N bytes a call, 80 to 16M, not one",
    "                     chunk: big files in seconds; the same rows, keys and text.",
    "               --find=TEXT (-f TEXT), --find-bytes=HEX (FF D8 ?? FF) - Stop at",
    "                     each match, lit; any key goes on.  -i (--ignore-case): the",
    "                     letters in either case.  Then the count on stderr, and",
    "                     the matches on a stdout no tty.",
    "               --find-regex=RE (-e RE) - Stop at matches of an expression",
    "                     over bytes (. any byte, \\xNN), leftmost-longest, 4 KiB.",
    "               --find-file=FILE (-F FILE) - Patterns, one a line: TEXT,",
    "                     hex:HEX, re:RE; # comments.  HEX: 4? nibble, [2-4] gap,",
    "                     ( 4D | 7F ) either, \"PK\" text.  Bytes 4 KiB at most.",
    "               --wide - Text patterns also as UTF-16LE and UTF-16BE.",
    "               -o FILE (--output=FILE) - The text to FILE, not NAME.GL; - for",
    "                     standard output.",
    "               --list (-l) - No screen: each match on stdout, a line each:",
    "                     offset, tab, the bytes found (\\xNN escaped), in order.",
    "                     Status 0 matched, 1 no match, 2 failure.  --json for",
    "                     JSON lines; --context=N (-C N) adds N bytes each side;",
    "                     --rows=N the screen's rows of N chunks each side;",
    "                     --radix=d|x|o the offsets' base.  Each implies --list.",
    "               --help, -h  - Print this help.   --version, -V  - The version.",
    "               --  - The arguments after it are names, not options.",
    "               -  - Standard input; without a name a pipe or file there is read.",
    "",
    "       Keys:   [SPACE] pauses; any key resumes.  [ESC] or [Q] stops.  Scanning,",
    "               [+] doubles the pace, [-] halves it (at full speed [-] gives",
    "               1000 chunks a second), and [*] returns to full speed.  The",
    "               pace is not shown; when it waits for the next chunk, these",
    "               keys act at once.",
    "               [PgUp], [Up] and [B] hold the scan and show the rows before",
    "               (a screen, a chunk, a screen); [PgDn], [Down], [Home], [End]",
    "               move through them, [Down] on the newest reads one more chunk;",
    "               [Enter] or any other key goes on, [ESC] or [Q] stops.",
    "               [G] asks for an offset to go to, as --skip reads it.",
    "               Held or at a stop, [Shift+N] or [P] shows the match before,",
    "               and [N] goes on to the next.",
});

// Tone, help text, help bar, a key, 25 rows. Gives nothing when it ran to its
// end, or the trapped failure when the display refused 25 rows.
[[nodiscard]] std::optional<Outcome> showHelp(Session& session);

}  // namespace glimra::control
