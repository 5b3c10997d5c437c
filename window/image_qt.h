// Une image telle que le moteur la fait circuler : une image de Qt, que le
// moteur n'ouvre jamais. Chacune garde sa propre copie des pixels.
#pragma once

#include <QImage>
#include <memory>

#include "controles.h"

namespace taquin {

class ImageQt : public ObjetImage {
public:
    explicit ImageQt(QImage image) : image_(std::move(image)) {}
    const QImage& image() const { return image_; }

    static Image depuis(QImage image) { return std::make_shared<ImageQt>(std::move(image)); }
    static const QImage& de(const Image& objet) { return dynamic_cast<const ImageQt&>(*objet).image(); }

private:
    QImage image_;
};

}  // namespace taquin
