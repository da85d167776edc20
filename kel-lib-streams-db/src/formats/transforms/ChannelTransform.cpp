/*
 * Computes the two sides of a least-squares system, the matrix and the right-hand vector, by
 * direct summation over the rows.
 */
#include "kel-lib-streams-db/src/formats/transforms/ChannelTransform.h"

void NormalMatrixProduct(const double* m, int32_t rows, int32_t cols, double* out)
{
    if (out == nullptr || cols <= 0)
        return;
    for (int32_t i = 0; i < cols; ++i)
    {
        for (int32_t j = 0; j < cols; ++j)
        {
            double sum = 0.0;
            for (int32_t r = 0; r < rows; ++r)
                sum += m[static_cast<size_t>(r) * cols + i] * m[static_cast<size_t>(r) * cols + j];
            // out must not overlap m, which is read again for the next element. With rows at 0
            // every element becomes 0.
            out[static_cast<size_t>(i) * cols + j] = sum;
        }
    }
}

void NormalVectorProduct(const double* y, const double* m, int32_t rows, int32_t cols, double* out)
{
    if (out == nullptr || cols <= 0)
        return;
    for (int32_t i = 0; i < cols; ++i)
    {
        double sum = 0.0;
        for (int32_t r = 0; r < rows; ++r)
            sum += y[r] * m[static_cast<size_t>(r) * cols + i];
        out[i] = sum;
    }
}
