#include "shell/Application.h"
#include "shell/CommandLine.h"
#include "shell/MigrationProgram.h"

#include <Korvane/Platform/HttpClient.h>

#include <wx/app.h>

#include <clocale>
#include <csignal>

// In the program itself: from a static library the registration would not be linked in.
wxIMPLEMENT_APP_NO_MAIN(KorvaneShell::Application);

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    // libcurl's global state is made here, before any thread of the program starts.
    const Korvane::Platform::HttpLibrary http;
    if (KorvaneShell::AsksForMigration(argc, argv))
        return KorvaneShell::RunMigrationProgram(argc, argv);
    return wxEntry(argc, argv);
}
