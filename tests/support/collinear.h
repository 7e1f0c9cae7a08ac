#pragma once
// The collinear fixture (data/regression/collinear): 30 points on the cells of a 5 x 6 grid with
// three indicator maps of one categorical map (they sum to 1), a continuous map and the target,
// and R's lm values for every combination of the four maps (lm-reference.R beside the data).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct CollinearPoint {
    double x, y;
    double maps[4];  // i1, i2, i3, w: maps g01..g04
    double z;
};

// One model of lm-reference.txt.
struct LmModel {
    std::string code;  // g01-g04 ...
    int p, rank, df;
    double rss, sigma2, r2, r2a, F, probF, cp;
    bool kept;  // Cp <= rank + 1.7
};

inline std::string collinearFile(const std::string& name) {
    return std::string(KALVENOR_TEST_DATA) + "/regression/collinear/" + name;
}

// Reads the whole file; an empty result when it is missing.
inline std::vector<CollinearPoint> collinearPoints() {
    std::ifstream in(collinearFile("points.txt"));
    std::string header;
    std::getline(in, header);
    std::vector<CollinearPoint> out;
    CollinearPoint p{};
    while (in >> p.x >> p.y >> p.maps[0] >> p.maps[1] >> p.maps[2] >> p.maps[3] >> p.z) out.push_back(p);
    return out;
}

inline std::vector<LmModel> collinearLm() {
    std::ifstream in(collinearFile("lm-reference.txt"));
    std::string line;
    std::getline(in, line);
    std::vector<LmModel> out;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        LmModel m{};
        int kept = 0;
        if (s >> m.code >> m.p >> m.rank >> m.df >> m.rss >> m.sigma2 >> m.r2 >> m.r2a >> m.F >> m.probF >> m.cp >> kept) {
            m.kept = kept != 0;
            out.push_back(m);
        }
    }
    return out;
}

// The maps of a model code ("g01-g04": 0 and 3).
inline std::vector<int> collinearMaps(const std::string& code) {
    std::vector<int> maps;
    for (size_t at = 0; at + 3 <= code.size(); at += 4) maps.push_back(std::stoi(code.substr(at + 1, 2)) - 1);
    return maps;
}

}  // namespace testsupport
