/*
 * Supplies constant data: scale factors for pyramid steps of 1.15, 1.1 and 1.2, as fixed-point
 * words and as doubles, and the version records with their getters.
 */
#include "cascade/lut_cascade.h"

namespace lutcascade {

// Entry i is 1.15 to the power i with 24 fraction bits, so 16777216 is 1.0 and 19293798 is 1.15.
// With 16 entries, a first index plus a scale count must not exceed 16.
const uint32_t factorTable115[16] = {16777216, 19293798, 22187868, 25516048, 29343455, 33744973,  38806720,  44627728,
                                     51321887, 59020170, 67873195, 78054175, 89762301, 103226646, 118710643, 136517240};
const uint32_t factorTable11[16] = {16777216, 18454937, 20300431, 22330474, 24563521, 27019874, 29721861, 32694047,
                                    35963452, 39559797, 43515777, 47867355, 52654090, 57919499, 63711449, 70082594};
const uint32_t factorTable12[16] = {16777216,  20132659,  24159191,  28991029, 34789235,  41747082,
                                    50096498,  60115798,  72138957,  86566749, 103880099, 124656119,
                                    149587343, 179504811, 215405774, 258486928};
const double scale115[12] = {1.0,      1.15,    1.3225,   1.520875, 1.749006, 2.011357,
                             2.313061, 2.66002, 3.059023, 3.517876, 4.045558, 4.652391};
const double scale11[16] = {1.0,      1.1,      1.21,     1.331,    1.4641,   1.61051,  1.771561, 1.948717,
                            2.143589, 2.357948, 2.593742, 2.853117, 3.138428, 3.452271, 3.797498, 4.177248};
// Only the first nine entries are scales; the zeros fill up the array and must not be used as
// factors.
const double scale12[12] = {1.0, 1.2, 1.44, 1.728, 2.0736, 2.48832, 2.985984, 3.5831808, 4.299817, 0, 0, 0};

const CascadeVersion ZSSD_Version = {
    1, 5, 3000, 64, "1.5.3000.64", "10/17/2008", "Quillora face analysis: smile detection"};
const CascadeVersion ZSBD_Version = {
    1, 5, 3000, 64, "1.5.3000.64", "10/17/2008", "Quillora face analysis: blink detection"};

// The record is static, so the caller must not free it.
const CascadeVersion* Zovanta_Smile_Detection_GetVersion() {
  return &ZSSD_Version;
}
const CascadeVersion* Zovanta_Blink_Detection_GetVersion() {
  return &ZSBD_Version;
}

}  // namespace lutcascade
