#include "powerthrottling.h"

void OptOutOfPowerThrottling(SetProcessInformationFn pfnSetProcessInformation)
{
    if (pfnSetProcessInformation == nullptr)
        return;
    // The quality of service first: every Windows that throttles knows it,
    // while only Windows 11 knows the timer's flag.
    static const ULONG kFlags[] = { PROCESS_POWER_THROTTLING_EXECUTION_SPEED,
                                    PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION };
    for (ULONG ulFlag : kFlags) {
        PROCESS_POWER_THROTTLING_STATE state = {};
        state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
        state.ControlMask = ulFlag;
        state.StateMask = 0;  // off
        pfnSetProcessInformation(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof(state));
    }
}

void OptOutOfPowerThrottling()
{
    HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    OptOutOfPowerThrottling(hKernel == nullptr ? nullptr
        : reinterpret_cast<SetProcessInformationFn>(::GetProcAddress(hKernel, "SetProcessInformation")));
}
