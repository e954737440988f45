#pragma once

#include <random>
#include <string>
#include <string_view>

// A written document with one to six random edits: a byte replaced by any
// byte or by one of `alphabet`, a run of bytes erased, or a piece of the
// document copied elsewhere. Never empty.
inline std::string MutateDocument(const std::string& good, std::mt19937& random, std::string_view alphabet)
{
    std::string doc = good;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
        const size_t pos = random() % doc.size();
        switch (random() % 4) {
        case 0:
            doc[pos] = static_cast<char>(random() % 256);
            break;
        case 1:
            doc[pos] = alphabet[random() % alphabet.size()];
            break;
        case 2:
            doc.erase(pos, 1 + random() % 16);
            break;
        default:
            doc.insert(pos, doc.substr(random() % doc.size(), 1 + random() % 40));
            break;
        }
        if (doc.empty())
            doc = "<";
    }
    return doc;
}
