#pragma once

#include "CertificateGeneration.h"

#include <wx/thread.h>

#include <functional>

namespace KorvaneSsl {

// One generation on a joinable thread of its own; the starter reads the output only after Wait().
class GeneratorThread : public wxThread
{
public:
    GeneratorThread(GenerationKind kind, const GenerationInput& input);

    GenerationKind GetKind() const { return m_kind; }
    const GenerationOutput& GetOutput() const { return m_output; }

protected:
    ExitCode Entry() override;

private:
    const GenerationKind m_kind;
    const GenerationInput m_input;
    GenerationOutput m_output;
};

// Creates and runs the thread, calls pulse every 25 ms while it is alive, always waits for it. A thread that
// cannot be created or run is a failure with its own text.
GenerationOutput RunGeneratorThread(GenerationKind kind, const GenerationInput& input, const std::function<void()>& pulse);

} // namespace KorvaneSsl
