// text-layer [--face NAME] [--size PT] [--zoom Z] [--align left|centre|right] [--bold]
//            [--italic] [--colour 0xBBGGRR] TEXT -o out.png
// Measures the text description, renders its layer at the zoom, writes the layer over white
// as a PNG and ends with "layer=<w>x<h> lines=<n> face=<resolved family>". "\n" in TEXT is a
// line break. Exit code 0, 1 when rendering or writing failed, 2 for a bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace textlayer {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace textlayer
