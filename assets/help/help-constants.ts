// Contact entries of the about document.
export const COMMUNITY_GROUP = "Quillmarsh 用户群";
export const COMMUNITY_GROUP_LINK = "https://quillmarsh.example/community";
export const COMMUNITY_GROUP_LINK_LABEL = "加入交流群";
