#pragma once

namespace somvale::LaunchArguments {

// Starts a night by itself shortly after the launch, with the rear torch at 2 %.
inline constexpr char autoStartGuard[] = "-autoStartGuard";

} // namespace somvale::LaunchArguments
