// A step that takes the result view's picture and keeps the reference it is given (edit, print).
#pragma once

#include "qim/picture/picture.h"

class IResultPictureTaker {
 public:
  virtual ~IResultPictureTaker() = default;
  virtual void SetPict(qim::Picture* picture) = 0;
  // Lets go of the picture before the view drops the result: the edit step takes off its border
  // and texts, the print step gives its reference back.
  virtual void DropResult() = 0;
};
