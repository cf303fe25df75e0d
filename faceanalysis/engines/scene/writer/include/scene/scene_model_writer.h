// Writing SceneMode.dat: the scaling and model records of each classifier and the 128-byte table,
// little-endian, field by field. Used by the model trainer and by tests that craft model files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace scene_model {

struct ScalingRecord {
  bool hasTarget = false;
  double yLower = 0, yUpper = 0, yMin = 0, yMax = 0;
  bool hasFeatures = true;
  double lower = -1, upper = 1;
  // Entry 0 unused, entry i for feature i.
  std::vector<double> featureMin, factor;
};

struct ModelRecord {
  double gamma = 0;
  uint32_t classes = 2;
  std::vector<double> rho, probA, probB;    // one per class pair
  std::vector<uint32_t> nSV;                // per class
  std::vector<std::vector<double>> svCoef;  // classes - 1 rows of l
  // Support vectors in class order, nodes (index, value) at twice the Q15 scale.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> vectors;
};

std::vector<uint8_t> EncodeScaling(const ScalingRecord& record);
std::vector<uint8_t> EncodeModel(const ModelRecord& record);

// Records per classifier id; an empty record is marked absent in the table.
struct ModelFile {
  std::array<std::vector<uint8_t>, 16> scalings, models;
};
// The table, the records and the seal.
std::vector<uint8_t> EncodeModelFile(const ModelFile& file);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace scene_model
