// SPDX-License-Identifier: MIT
#pragma once
// The player's name and URL for the online ranking, Shift_JIS bytes as the score file keeps
// them: what the registration dialog is given to show, and what it gives back when it closes.

#include <string>

struct RegistrationFields {
    std::string name;
    std::string url;

    bool operator==(const RegistrationFields&) const = default;
};
