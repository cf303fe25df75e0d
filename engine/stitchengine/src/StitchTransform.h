// The engine's 3x3 row-major matrix: a camera rotation, or a 2-D rigid
// transform in homogeneous form for the telephoto lens model.
#pragma once

struct CStitchTransform {
    double m_dMatrix[3][3];
};
