/*
 * Draws 8-bit gray test pictures and derives altered ones from them. MouldScene, Texture and Plain
 * build a picture from nothing, MouldWithInsert blends two of these, and the other functions
 * return a changed copy and leave their input alone. Each random function starts its own generator
 * from the seed it is given, so no state is shared and the order of calls does not matter.
 */
#include "scenes.h"

#include <opencv2/imgproc.hpp>

cv::Mat MouldScene(cv::Size size, cv::Point c, bool withTarget, unsigned seed)
{
    cv::Mat scene(size, CV_8UC1);
    // The background rises from 70 at the top left to just under 130 at the bottom right, darker
    // than the block (220) and brighter than the disc (30).
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            scene.at<uchar>(y, x) = cv::saturate_cast<uchar>(70 + 40.0 * x / size.width + 20.0 * y / size.height);
    cv::RNG rng(seed);
    for (int i = 0; i < 12; ++i) {
        const cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const cv::Point b(rng.uniform(0, size.width), rng.uniform(0, size.height));
        cv::line(scene, a, b, cv::Scalar(rng.uniform(60, 140)), 1, cv::LINE_AA);
    }
    // The target draws nothing from rng, so one seed gives the same background with and without
    // it.
    if (withTarget) {
        // Block, disc and bar do not touch and together span 40 pixels left and right of c and 30
        // above and below; what passes the picture's edge is clipped.
        const std::vector<cv::Point> block = {c + cv::Point(-40, -30), c + cv::Point(5, -30), c + cv::Point(5, -10),
                                              c + cv::Point(-20, -10), c + cv::Point(-20, 30), c + cv::Point(-40, 30)};
        cv::fillPoly(scene, std::vector<std::vector<cv::Point>>{block}, cv::Scalar(220), cv::LINE_AA);
        cv::circle(scene, c + cv::Point(22, 12), 14, cv::Scalar(30), cv::FILLED, cv::LINE_AA);
        cv::rectangle(scene, c + cv::Point(10, -28), c + cv::Point(40, -20), cv::Scalar(200), cv::FILLED);
    }
    cv::GaussianBlur(scene, scene, cv::Size(3, 3), 0.8);
    return scene;
}

cv::Mat MouldWithInsert(cv::Size size, cv::Point targetCentre, unsigned seed, cv::Rect insert, unsigned textureSeed,
                        double textureWeight)
{
    cv::Mat scene = MouldScene(size, targetCentre, true, seed);
    // scene(insert) is a view, so the blend lands in scene itself; the box must lie inside the
    // picture. With weight 0.25, scene 100 and texture 180 give 75 + 45 = 120.
    cv::addWeighted(scene(insert), 1.0 - textureWeight, Texture(insert.size(), textureSeed), textureWeight, 0.0,
                    scene(insert));
    return scene;
}

cv::Mat Texture(cv::Size size, unsigned seed)
{
    cv::RNG rng(seed);
    cv::Mat patch(size, CV_8UC1, cv::Scalar(150));
    // One shape per 400 pixels, so 140 x 110 gets 38, and small patches still get 6.
    const int shapes = std::max(6, size.area() / 400);
    for (int i = 0; i < shapes; ++i) {
        const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const int r = rng.uniform(3, 12);
        const cv::Scalar gray(rng.uniform(80, 241));
        if (i % 2)
            cv::circle(patch, c, r, gray, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(patch, c, c + cv::Point(r, r + 3), gray, cv::FILLED);
    }
    cv::GaussianBlur(patch, patch, cv::Size(5, 5), 1.2);
    return patch;
}

cv::Mat Plain(cv::Size size, int gray)
{
    return cv::Mat(size, CV_8UC1, cv::Scalar(gray));
}

cv::Mat WithNoise(const cv::Mat& image, double sigma, unsigned seed)
{
    cv::RNG rng(seed);
    // Float noise keeps its negative values; the sum is rounded and clamped once at the end, so
    // gray 2 with noise -5 becomes 0.
    cv::Mat noise(image.size(), CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat sum;
    image.convertTo(sum, CV_32F);
    sum += noise;
    cv::Mat out;
    sum.convertTo(out, CV_8U);
    return out;
}

cv::Mat WithLighting(const cv::Mat& image, double gain, double offset)
{
    cv::Mat out;
    image.convertTo(out, CV_8U, gain, offset);
    return out;
}

cv::Mat Moved(const cv::Mat& image, double angle, cv::Point2f pivot, cv::Point2f shift, cv::Point2f follow,
              cv::Point2f* movedPoint)
{
    cv::Mat m = cv::getRotationMatrix2D(pivot, angle, 1.0);
    // Adding to the last column shifts after the rotation. For 90 degrees about (100, 100) and
    // shift (5, 0), the point (110, 100) lands on (105, 90).
    m.at<double>(0, 2) += shift.x;
    m.at<double>(1, 2) += shift.y;
    if (movedPoint) {
        *movedPoint = cv::Point2f(float(m.at<double>(0, 0) * follow.x + m.at<double>(0, 1) * follow.y + m.at<double>(0, 2)),
                                  float(m.at<double>(1, 0) * follow.x + m.at<double>(1, 1) * follow.y + m.at<double>(1, 2)));
    }
    cv::Mat out;
    // warpAffine takes m as the map from original to result, the same one used for movedPoint, so
    // point and picture agree.
    cv::warpAffine(image, out, m, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

cv::Mat WithSpot(const cv::Mat& image, cv::Rect spot, int gray)
{
    // Copying a cv::Mat only shares its pixels; without clone the spot would be painted into the
    // caller's picture.
    cv::Mat out = image.clone();
    out(spot).setTo(gray);
    return out;
}

cv::Mat Shifted(const cv::Mat& image, int dx, int dy)
{
    cv::Mat out;
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    // Nearest-neighbour keeps the grays exact. With dx = 3, columns 0 to 2 repeat the old column
    // 0.
    cv::warpAffine(image, out, m, image.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    return out;
}
