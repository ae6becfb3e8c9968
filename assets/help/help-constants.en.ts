// Contact entries of the about document.
export const COMMUNITY_GROUP = "Quillmarsh user group";
export const COMMUNITY_GROUP_LINK = "https://quillmarsh.example/community";
export const COMMUNITY_GROUP_LINK_LABEL = "Join the group";
