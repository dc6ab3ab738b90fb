// Tree placement: a battle map keeps its trees as two byte grids (models and scales, 2W x 2H
// cells of 32 world units covering the map and half a map beyond each side); BuildTreeInstances
// turns them into one TTreePlacement per tree, with a rotation, a default scale and a small
// position jitter from an integer noise of the cell, so the same grids always give the same
// forest, and hands them to the forest. WorldToTreeCell gives the map editor's tree brush the
// cell under a world point.
#pragma once

#include "kernel/types.h"

struct TTreeLayer;

constexpr s32 TREE_CELL_SIZE = 32;
constexpr s32 TREE_ROTATION_SEED = 9774256;
constexpr s32 TREE_SCALE_SEED = 1234932;
constexpr s32 TREE_X_SEED = 12244;
constexpr s32 TREE_Z_SEED = 334166;
// A scale byte s means the scale s / 31.
constexpr float TREE_SCALE_DIVISOR = 31.0f;

struct TTreePlacement
{
    float mX;
    float mZ;
    s32 mModel;
    float mRotation;
    float mScale;
};
static_assert(sizeof(TTreePlacement) == 20, "five 4-byte fields");

struct TTreeList
{
    TTreeLayer* mLayer;
    TTreePlacement* mPlacements;
    s32 mCount;
    s32 mWidth;  // W, squares
    s32 mHeight; // H, squares
};

// Rebuilds the list's placements from the grids and places them in the forest.
void BuildTreeInstances(TTreeList* list, const u8* models, const u8* scales);
// The tree cell of a world point, clamped to the grid.
void WorldToTreeCell(float x, float z, const TTreeList& list, s32* column, s32* row);
// The placement noise in (-1, 1].
float IntegerNoise(s32 column, s32 row, s32 seed);
// Frees the placements of the list.
void FreeTreeList(TTreeList* list);
