#pragma once

// Base of the image object: something that may or may not hold an image.
class TFreeObject {
public:
    virtual ~TFreeObject() = default;
    virtual bool IsValid() const { return false; }
};
