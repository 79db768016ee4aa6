#pragma once

// Whether the program runs from its development setup. Callers skip a few steps when
// it does (unpacking the packed resources, comparing with newer versions of peers).
namespace mdlInIDE {

// False in every delivered build; true only in a build compiled with VARLO_IN_IDE
// defined. The answer never changes during a run.
bool InIDE();

} // namespace mdlInIDE
