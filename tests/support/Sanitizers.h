// Whether this build runs under AddressSanitizer or UndefinedBehaviorSanitizer,
// whose own checks need descriptors and address space of their own.
#pragma once

namespace glimra::testing {

constexpr bool kUnderSanitizers =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace glimra::testing
