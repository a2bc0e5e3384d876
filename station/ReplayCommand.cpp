// tsstation replay: decodes and grades every journaled record again (with
// a corrected form when given) and lists what would change; --apply stores it.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/Decoder.h"
#include "station/engine/Replay.h"

#include <cstdio>

using namespace station;

int RunReplayCommand(int argc, char** argv)
{
    // The first list names options that take a value and the second names bare flags, so here
    // --journal and --form take a value and --apply is a flag.
    Arguments args(argc, argv, {"--journal", "--form"}, {"--apply"});
    if (args.Help()) {
        std::fputs("usage: tsstation replay --journal JOB.db [--form FILE] [--apply]\n"
                   "Decodes and grades every journaled record again (with the form in FILE when given)\n"
                   "and lists what would change; --apply stores it. Corrections by hand are kept.\n",
                   stdout);
        return 0;
    }
    // The journal is used only through held.journal, and held stays in scope until the command
    // returns.
    HeldJob held = HoldJob(args.Required("--journal"), "replay");
    Journal& journal = *held.journal;
    // header is a local copy, so swapping formText below changes only what this run's Decoder and
    // Replay receive.
    JobHeader header = journal.Header();
    if (std::optional<std::string> form = args.Value("--form")) {
        // A fixed 25-answer job has no form text, so --form has nothing to replace and is refused.
        if (header.fixed25)
            throw std::runtime_error("the job reads the fixed 25-answer layout; it has no form definition to replace");
        header.formText = ReadTextFile(*form, "the form definition");
    }
    Decoder decoder(header);
    const bool apply = args.Flag("--apply");
    // Replay reports its lines through the callback, and each one is printed with Say.
    const ReplayCount count = Replay(journal, header, decoder, apply, [](const std::string& line) { Say(line); });
    // For example, 3 changed of 10 without --apply prints "3 of 10 sheet(s) would change; --apply
    // stores it"; the hint is dropped with --apply or when nothing changed.
    Say(std::to_string(count.changed) + " of " + std::to_string(count.sheets) + " sheet(s) " +
        (apply ? "changed" : "would change") + (apply || !count.changed ? "" : "; --apply stores it"));
    return 0;
}
