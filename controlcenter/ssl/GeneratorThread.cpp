/*
 * Runs one generation on a worker thread while the calling thread keeps a progress callback going.
 * The worker uses its own copy of the input, and its output is read only after the join.
 */
#include "GeneratorThread.h"

#include <wx/utils.h>

namespace KorvaneSsl {

GeneratorThread::GeneratorThread(GenerationKind kind, const GenerationInput& input)
    : wxThread(wxTHREAD_JOINABLE), m_kind(kind), m_input(input)
{
}

wxThread::ExitCode GeneratorThread::Entry()
{
    // Generate catches everything itself; this guard keeps even a failed copy of its result off the
    // thread's top.
    try {
        m_output = Generate(m_kind, m_input);
    } catch (...) {
        // Replaced as a whole, so a half-copied result is not reported along with the error.
        m_output = GenerationOutput();
        m_output.error = "unknown error";
    }
    return nullptr;
}

GenerationOutput RunGeneratorThread(GenerationKind kind, const GenerationInput& input,
                                    const std::function<void()>& pulse)
{
    GeneratorThread thread(kind, input);
    GenerationOutput failure;
    if (thread.Create() != wxTHREAD_NO_ERROR) {
        failure.error = "could not create the generator thread";
        return failure;
    }
    if (thread.Run() != wxTHREAD_NO_ERROR) {
        failure.error = "could not start the generator thread";
        return failure;
    }
    // Polling lets pulse run on the calling thread; an empty pulse is allowed.
    while (thread.IsAlive()) {
        if (pulse)
            pulse();
        wxMilliSleep(25);
    }
    // The join guarantees that the worker's writes to the output are visible to the read below.
    thread.Wait();
    return thread.GetOutput();
}

} // namespace KorvaneSsl
