// The top of a scene's BlobTree and the observers of its changes.
#pragma once
#include <set>

#include "vrkblobtree/BlobTreeNodes.h"

namespace vrkimplicit {
class MinMaxUnion;
}

namespace vrkbt {

// Told of every change of the tree: `changed` is the node where the change started (a leaf,
// or the composition node that was edited), `region` the world box that may have changed.
class RootNodeListener {
public:
    virtual ~RootNodeListener() = default;
    virtual void OnBlobTreeModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region) {}
};

// Unites its children with a min/max union, ends every change notification by calling the
// listeners (in ascending pointer order), and can cut away the half-space on the +Z side of a
// plane so that the user can look into the model.
class RootNode : public CompositionNode {
public:
    explicit RootNode(vrkimplicit::MinMaxUnion* unionOp);
    RootNode(const RootNode&) = default;
    RootNode& operator=(const RootNode&) = default;
    // Forgets the listeners without calling them.
    ~RootNode() override;

    vrkimplicit::MinMaxUnion* GetUnion() const;

    // Adding twice or removing an absent listener changes nothing.
    void AddListener(RootNodeListener* listener);
    void RemoveListener(RootNodeListener* listener);
    const std::set<RootNodeListener*>& GetListeners() const { return m_listeners; }

    // None of these notifies anyone or touches caches: the cut is applied at evaluation.
    void SetCuttingPlane(const Wml::Frame3f& plane) { m_cuttingPlane = plane; }
    void EnableCuttingPlane(bool enable) { m_cuttingPlaneEnabled = enable; }
    // Copies the plane out and returns whether it is enabled.
    bool GetCuttingPlane(Wml::Frame3f& plane) const
    {
        plane = m_cuttingPlane;
        return m_cuttingPlaneEnabled;
    }
    // The cap that the plane puts on the value at a point d in front of it (d > 0); callers
    // that test a single shape against the cut (picking) use the same rule.
    static float PlaneLimit(float d);

    float Value(float x, float y, float z) override;
    void Gradient(float x, float y, float z, float& gx, float& gy, float& gz, float* value = nullptr) override;
    void ValueBatch(const Wml::Vector3f* points, float* values, std::size_t count) override;
    // Starts from (null, 0): a leaf is found only where its value lies strictly between 0 and 1.
    void SelectClosestPrimitive(const Wml::Vector3f& p, BlobTreeNode** node, float& value) override;
    void OnChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region) override;

    // While held, changes below keep the root's bounds current but are gathered instead of
    // told: the last release tells the listeners once, with the union of the regions (the root
    // itself as the changed node when more than one node changed). Holds nest.
    void HoldNotifications() { ++m_holds; }
    void ReleaseNotifications();

protected:
    void NotifyChildModified(BlobTreeNode* changed, const Wml::AxisAlignedBox3f& region);

private:
    // The composition value at a point (the union of the children).
    float UnionValue(float x, float y, float z);

    bool m_cuttingPlaneEnabled = false;
    Wml::Frame3f m_cuttingPlane;
    std::set<RootNodeListener*> m_listeners;  // not owned
    int m_holds = 0;
    bool m_heldChange = false;
    BlobTreeNode* m_heldChanged = nullptr;
    Wml::AxisAlignedBox3f m_heldRegion;
};

}  // namespace vrkbt
