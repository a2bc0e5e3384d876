// The commands of tsstation. Each takes the arguments after its own name
// (argv[0] is the command) and returns the exit status; failures throw and
// main turns them into a message on standard error (status 1, or 2 for a
// usage error).
#pragma once

int RunScanCommand(int argc, char** argv);
int RunReviewCommand(int argc, char** argv);
int RunShowCommand(int argc, char** argv);
int RunFixCommand(int argc, char** argv);
int RunUploadCommand(int argc, char** argv);
int RunReplayCommand(int argc, char** argv);
int RunExportCommand(int argc, char** argv);
int RunReportCommand(int argc, char** argv);
int RunServeCommand(int argc, char** argv);
