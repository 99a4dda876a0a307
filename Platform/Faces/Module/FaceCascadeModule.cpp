/*
 * Wraps an OpenCV cascade classifier in C functions that pass it around as an opaque pointer. Open
 * allocates it and close frees it; in between, detect greys the picture, shrinks it if needed and
 * searches it. OpenCV's exceptions are caught here and become null or -1, so that they do not
 * cross the C interface.
 */
#include "Platform/Faces/Module/FaceCascadeModule.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {

void* solFaceCascadeOpen(const char* path)
{
    try {
        auto* classifier = new cv::CascadeClassifier;
        if (classifier->load(path) && !classifier->empty())
            return classifier;
        delete classifier;
    } catch (const cv::Exception&) {
    }
    return nullptr;
}

void solFaceCascadeClose(void* cascade)
{
    delete static_cast<cv::CascadeClassifier*>(cascade);
}

int solFaceCascadeDetect(void* cascade, const unsigned char* bgra, int width, int height, int stride, int side,
                         int* boxes, int capacity, int* size)
{
    try {
        // Grey and shrink with OpenCV: far faster than QImage's smooth scaling.
        const cv::Mat picture(height, width, CV_8UC4, const_cast<unsigned char*>(bgra), size_t(stride));
        cv::Mat gray;
        cv::cvtColor(picture, gray, cv::COLOR_BGRA2GRAY);
        const int longer = std::max(gray.cols, gray.rows);
        if (longer > side) {
            // A 1280 by 960 picture with side 640 gives f = 0.5 and 640 by 480. The floor of 1
            // keeps a very thin picture from rounding to an empty size.
            const double f = double(side) / longer;
            cv::Mat small;
            cv::resize(
                gray, small,
                cv::Size(std::max(1, int(std::lround(gray.cols * f))), std::max(1, int(std::lround(gray.rows * f)))), 0,
                0, cv::INTER_AREA);
            gray = small;
        }
        // No histogram equalisation: the cascade normalises every window by its
        // own variance, and equalising a flat background stretches its noise
        // into texture that costs ten times the detection time.
        const int minSide = std::max(20, std::min(gray.cols, gray.rows) / 20);
        // At 640 by 480 minSide is 480 / 20 = 24; with a shorter side under 400 pixels the floor
        // of 20 applies.
        std::vector<cv::Rect> found;
        static_cast<cv::CascadeClassifier*>(cascade)->detectMultiScale(gray, found, 1.1, 5, 0,
                                                                       cv::Size(minSide, minSide));
        size[0] = gray.cols;
        size[1] = gray.rows;
        for (int i = 0; i < int(found.size()) && i < capacity; ++i) {
            boxes[4 * i] = found[size_t(i)].x;
            boxes[4 * i + 1] = found[size_t(i)].y;
            boxes[4 * i + 2] = found[size_t(i)].width;
            boxes[4 * i + 3] = found[size_t(i)].height;
        }
        // The full count, even beyond capacity, lets the caller retry with a larger buffer.
        return int(found.size());
    } catch (const cv::Exception&) {
        return -1;
    }
}
}
