#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// A case of a parameterised test that prints itself and names its test by
// `name`.
struct NamedCase {
    std::string name;
};

inline std::ostream& operator<<(std::ostream& out, const NamedCase& c)
{
    return out << c.name;
}

// Test name suffix: the case's name.
struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
